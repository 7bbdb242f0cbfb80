/*
 * Keeps counted references to controllers in two vectors, addressed as one sequence with the
 * hidden part after the visible one. An addition first settles the controller's id against the
 * visible ids, then finds its place, and only then tells the listeners. Removing, clearing and a
 * confirmed info edit likewise notify after the change, so listeners that query the list see its
 * finished state. The info editor is one function shared by all lists, and without one an edit is
 * refused.
 */
#include "control/controllers/ControllerList.h"

#include <algorithm>
#include <limits>

namespace control
{
namespace controllerlist
{
using ListChanged = core::NullaryNotification<ControllerListBase, ControllerListBaseListener,
                                              &ControllerListBaseListener::controllerListChanged>;

// A static inside the function is built on the first call, so an editor can be installed before
// any list exists.
ControllerList::InfoEditor& installedInfoEditor()
{
    static ControllerList::InfoEditor editor;
    return editor;
}

juce::String trimmedProperty (const Controller& controller, int index)
{
    return controller.getDocument().getInfo().getProperty (index).trim();
}

uint32_t idOf (const core::Ref<Controller>& controller)
{
    return controller->getDocument().getId();
}
} // namespace controllerlist

using namespace controllerlist;

void ControllerListBase::notifyListeners()
{
    ListChanged notification;
    notify (this, notification);
}

ControllerList::ControllerList() = default;

ControllerList::~ControllerList() = default;

int ControllerList::indexOf (const Controller* controller) const
{
    const auto isIt = [controller] (const core::Ref<Controller>& c) { return c.get() == controller; };

    const auto inVisible = std::find_if (visible.begin(), visible.end(), isIt);
    if (inVisible != visible.end())
        return (int) (inVisible - visible.begin());

    const auto inHidden = std::find_if (hidden.begin(), hidden.end(), isIt);
    if (inHidden != hidden.end())
        return (int) visible.size() + (int) (inHidden - hidden.begin());
    return -1;
}

core::Ref<Controller> ControllerList::getController (int index) const
{
    if (index < 0)
        return {};
    if ((size_t) index < visible.size())
        return visible[(size_t) index];
    // With 3 visible and 2 hidden controllers, index 4 gives hidden position 1, while index 5
    // gives 2, which is past the end and returns an empty reference. The subtraction cannot wrap,
    // since smaller indices have returned already.
    const auto hiddenIndex = (size_t) index - visible.size();
    return hiddenIndex < hidden.size() ? hidden[hiddenIndex] : core::Ref<Controller>();
}

core::Ref<Controller> ControllerList::findController (uint32_t id) const
{
    // A hidden controller may share its id with a visible one added later, because only visible
    // ids are checked for uniqueness; searching the visible part first makes that one win.
    for (const auto* part : { &visible, &hidden })
        for (const auto& controller : *part)
            if (idOf (controller) == id)
                return controller;
    return {};
}

int ControllerList::getCount (bool includingHidden) const
{
    return (int) visible.size() + (includingHidden ? (int) hidden.size() : 0);
}

void ControllerList::add (core::Ref<Controller> controller, bool toHidden, bool saveIfRenumbered, bool grouping)
{
    if (controller == nullptr)
        return;

    auto& document = controller->getDocument();
    const auto id = document.getId();
    // Asked before the controller enters the list, or its own id would count as used. With visible
    // ids 2 and 5, an added 5 becomes 6 and an added 3 stays 3.
    const auto unique = getUniqueId (id);
    if (unique != id)
    {
        document.setId (unique);
        // A built-in document has no file to keep the new id in. A user file that keeps
        // the old id would collide with the other controller's file at the next start.
        if (saveIfRenumbered && ! document.isBuiltin()
            && document.saveNow (false) != juce::FileBasedDocument::savedOk)
            juce::Logger::writeToLog ("Controller renumbered from " + juce::String (id) + " to " + juce::String (unique)
                                      + ", but its file could not be written: " + document.getFile().getFullPathName());
    }

    if (toHidden)
        hidden.push_back (controller);
    else
    {
        // With visible models A, B, B, a new B gets position 1 and so becomes the first of its
        // group; -1 means no group was found and appends.
        const int position = grouping ? findGroupPosition (*controller) : -1;
        if (position >= 0)
            visible.insert (visible.begin() + position, controller);
        else
            visible.push_back (controller);
    }

    notifyListeners();
}

int ControllerList::findGroupPosition (const Controller& controller) const
{
    const auto findSame = [this, &controller] (int property) -> int
    {
        const auto own = trimmedProperty (controller, property);
        for (size_t i = 0; i < visible.size(); ++i)
            if (trimmedProperty (*visible[i], property) == own)
                return (int) i;
        return -1;
    };

    const int sameModel = findSame (ControllerInfo::model);
    if (sameModel >= 0)
        return sameModel;

    // The manufacturer as written, untrimmed, decides whether it counts.
    if (controller.getDocument().getInfo().getProperty (ControllerInfo::manufacturer).isEmpty())
        return -1;
    return findSame (ControllerInfo::manufacturer);
}

void ControllerList::remove (const Controller* controller)
{
    const auto isIt = [controller] (const core::Ref<Controller>& c) { return c.get() == controller; };

    const auto inVisible = std::find_if (visible.begin(), visible.end(), isIt);
    // Erasing may drop the last reference, so the passed pointer is not used after this.
    if (inVisible != visible.end())
        visible.erase (inVisible);
    else
    {
        const auto inHidden = std::find_if (hidden.begin(), hidden.end(), isIt);
        if (inHidden != hidden.end())
            hidden.erase (inHidden);
    }

    notifyListeners();
}

void ControllerList::clear()
{
    // Moved out first: a controller's last reference may go while the list is
    // already consistent.
    auto oldVisible = std::move (visible);
    auto oldHidden = std::move (hidden);
    visible.clear();
    hidden.clear();
    // The old vectors still hold their references here, so the controllers outlive the listeners'
    // calls.
    notifyListeners();
}

uint32_t ControllerList::getNextFreeId() const
{
    std::vector<uint32_t> ids;
    ids.reserve (visible.size());
    for (const auto& controller : visible)
        ids.push_back (idOf (controller));
    if (ids.empty())
        return 0;

    std::sort (ids.begin(), ids.end());
    // Adding one to the all-ones value would wrap to 0, so only a smaller maximum takes this way:
    // ids 3 and 7 give 8.
    if (ids.back() != std::numeric_limits<uint32_t>::max())
        return ids.back() + 1;

    // Every id above the largest is taken: the first gap between used ids, in
    // increasing order, so the answer is never an id that is in use.
    for (size_t i = 0; i + 1 < ids.size(); ++i)
        if (ids[i] + 1 < ids[i + 1])
            return ids[i] + 1;
    return 0;
}

uint32_t ControllerList::getUniqueId (uint32_t id) const
{
    const bool used = std::any_of (visible.begin(), visible.end(), [id] (const core::Ref<Controller>& c) { return idOf (c) == id; });
    return used ? getNextFreeId() : id;
}

bool ControllerList::editInfo (const core::Ref<Controller>& controller, juce::Component* centreAround)
{
    const auto& editor = installedInfoEditor();
    // A std::function without a target compares equal to nullptr, which covers an editor never
    // installed and one removed.
    if (controller == nullptr || editor == nullptr)
        return false;

    auto& document = controller->getDocument();
    ControllerInfo edited (document.getInfo());
    if (! editor (edited, centreAround))
        return false;

    document.setInfo (edited);
    notifyListeners();
    return true;
}

void ControllerList::setInfoEditor (InfoEditor editor)
{
    installedInfoEditor() = std::move (editor);
}
} // namespace control

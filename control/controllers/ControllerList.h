#pragma once

#include "control/controllers/Controller.h"
#include "foundation/core/Notifier.h"
#include "foundation/core/RefCounted.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace control
{
class ControllerListBase;

/** Told after every change of a controller list: an addition, a removal, a
    clearing, or a controller's info edited through the list. */
class ControllerListBaseListener
{
public:
    virtual ~ControllerListBaseListener() = default;
    virtual void controllerListChanged (ControllerListBase* list) = 0;
};

/** The interface of the lists of controllers of one kind that the controller
    editors show (the keyboard list here; the MIDI list adds a look-up by
    device name). Listeners added or removed while the list notifies take
    effect afterwards (core::Notifier). */
class ControllerListBase : public core::Notifier<ControllerListBase, ControllerListBaseListener>
{
public:
    ~ControllerListBase() override = default;

    virtual int indexOf (const Controller* controller) const = 0;
    virtual core::Ref<Controller> getController (int index) const = 0;
    virtual core::Ref<Controller> findController (uint32_t id) const = 0;
    virtual int getCount (bool includingHidden) const = 0;
    virtual void add (core::Ref<Controller> controller, bool hidden, bool saveIfRenumbered, bool grouping) = 0;
    virtual void remove (const Controller* controller) = 0;
    virtual void clear() = 0;
    virtual uint32_t getNextFreeId() const = 0;
    virtual uint32_t getUniqueId (uint32_t id) const = 0;
    virtual bool editInfo (const core::Ref<Controller>& controller, juce::Component* centreAround) = 0;

    /** Calls `controllerListChanged` on every listener. */
    void notifyListeners();
};

/** The controllers of one kind in two ordered parts: the visible controllers,
    which the user sees and manages, then the hidden ones, which stay in the
    list without being shown. Positions run over the visible part first.
    Controller ids are kept unique among the visible controllers: a controller
    added with an id already in use is renumbered.

    Message thread only; listeners are told synchronously after each change. */
class ControllerList : public ControllerListBase
{
public:
    /** Runs the window that edits a controller's info, modally, centred on the
        component when one is given; true when the user confirmed the edit. The
        window belongs to the controller editors, above this layer: the program
        installs it once with `setInfoEditor`. */
    using InfoEditor = std::function<bool (ControllerInfo& info, juce::Component* centreAround)>;

    ControllerList();
    ~ControllerList() override;

    /** The position among visible, then hidden controllers; -1 when absent. */
    int indexOf (const Controller* controller) const override;
    /** The controller at the position; empty past the end (or for a negative index). */
    core::Ref<Controller> getController (int index) const override;
    /** The first visible, then the first hidden controller with the id. */
    core::Ref<Controller> findController (uint32_t id) const override;
    int getCount (bool includingHidden) const override;

    /** Appends the controller (hidden, or visible). An id already used by a
        visible controller is replaced by `getUniqueId`'s answer, and the
        document is saved at once when `saveIfRenumbered` is set (a user
        document whose file cannot be written is named in JUCE's log). With
        `grouping`, a visible controller goes before the first one with the same
        model (ignoring spaces at the ends), else before the first one with the
        same non-empty manufacturer. */
    void add (core::Ref<Controller> controller, bool hidden, bool saveIfRenumbered, bool grouping) override;
    /** Removes the controller from the visible part, else from the hidden part;
        a controller the list does not hold changes nothing, but listeners are told. */
    void remove (const Controller* controller) override;
    void clear() override;

    /** An id no visible controller has: one more than the largest, or, when the
        largest is the all-ones value, the smallest unused id above a used one
        (0 when only ids up to the all-ones value are in use). Asked only while
        a visible controller exists. */
    uint32_t getNextFreeId() const override;
    /** The id itself when no visible controller has it, else `getNextFreeId`. */
    uint32_t getUniqueId (uint32_t id) const override;

    /** Edits a copy of the controller's info with the installed editor; when it
        is confirmed, the document takes the info and listeners are told. False
        when nothing changed (no editor, no controller, or the edit was cancelled). */
    bool editInfo (const core::Ref<Controller>& controller, juce::Component* centreAround) override;

    /** Installs the info editor for every list (an empty function removes it). */
    static void setInfoEditor (InfoEditor editor);

private:
    int findGroupPosition (const Controller& controller) const;

    std::vector<core::Ref<Controller>> visible;
    std::vector<core::Ref<Controller>> hidden;

    JUCE_DECLARE_NON_COPYABLE (ControllerList)
};
} // namespace control

/*
 * Filters the controller list and runs the actions on the mapping's controller.
 * setControllerMapping hands one mapping to every button; a click passes that mapping's controller
 * to perform, and a controllerChanged from the mapping updates which buttons are enabled.
 * Questions, file choices and error messages go through the toolbar's Dialogs. Add and Duplicate
 * put the new controller into the list before the mapping takes it, since the mapping editor
 * answers by looking up its row. The search field drives the model's filter, and a changed list
 * clears both.
 */
#include "mapping/editors/ControllerToolbar.h"

#include "control/controllers/ControllerFactory.h"
#include "control/controllers/XmlControllerDocument.h"
#include "mapping/editors/ControllerInfoWindow.h"
#include "mapping/editors/ControllerMappingEditor.h"

namespace control
{
namespace
{
/** The mapping takes a new controller of its own kind; none without a mapping. */
core::Ref<CustomController> createFor (const ControllerMapping& mapping, const ControllerInfo& info, const juce::XmlElement* mappings)
{
    return ControllerFactory::getInstance().createController (mapping.getKind(), info, mappings);
}

juce::StringArray modelsOfVisibleControllers (const ControllerListBase& list)
{
    juce::StringArray models;
    // Only the visible part counts, so a name used by a hidden controller is still free.
    for (int i = 0; i < list.getCount (false); ++i)
        if (auto controller = list.getController (i))
            models.add (controller->getDocument().getInfo().getProperty (ControllerInfo::model));
    return models;
}
} // namespace

ControllerToolbarButton::ControllerToolbarButton (ControllerToolbar& owner, const juce::String& text, const juce::String& tooltip)
    : juce::TextButton (text, tooltip), toolbar (owner)
{
    // updateEnablement is virtual and would not reach the derived button from this constructor, so
    // the first setControllerMapping decides.
    setEnabled (false);
}

ControllerToolbarButton::~ControllerToolbarButton()
{
    if (mapping != nullptr)
        mapping->removeListener (this);
}

void ControllerToolbarButton::setControllerMapping (const core::Ref<ControllerMapping>& newMapping)
{
    if (mapping != nullptr)
        mapping->removeListener (this);
    mapping = newMapping;
    if (mapping != nullptr)
        mapping->addListener (this);
    // Without a mapping, Add and Import still become enabled, and their perform then returns at
    // once; the other four are disabled.
    updateEnablementFromMapping();
}

void ControllerToolbarButton::clicked()
{
    // This reference lasts until perform returns, so the controller stays alive even after Remove
    // has taken it out of the list.
    perform (mapping != nullptr ? mapping->getController() : core::Ref<Controller>(), toolbar.getList());
}

void ControllerToolbarButton::updateEnablementFromMapping()
{
    const auto controller = mapping != nullptr ? mapping->getController() : core::Ref<Controller>();
    const bool hasController = controller != nullptr;
    // A built-in controller gives true and false: it can be duplicated and exported, but not
    // removed or edited.
    updateEnablement (controller, hasController, hasController && ! controller->isBuiltin());
}

//==============================================================================
ControllerToolbarAddButton::ControllerToolbarAddButton (ControllerToolbar& owner)
    : ControllerToolbarButton (owner, "+", "Add Controller Mappings")
{
}

void ControllerToolbarAddButton::perform (const core::Ref<Controller>&, ControllerListBase& list)
{
    if (mapping == nullptr)
        return;
    ControllerInfo info;
    info.fillDefaults();
    auto controller = createFor (*mapping, info, nullptr);
    if (controller == nullptr)
        return;
    list.add (controller, false, true, false);
    mapping->setController (controller);

    // The dialog works on a copy: after Cancel the new controller stays in the list and the
    // mapping, with its default info.
    auto edited = controller->getDocument().getInfo();
    if (toolbar.getDialogs().editInfo (edited, findParentComponentOfClass<ControllerMappingEditor>(), getLookAndFeel()))
    {
        controller->getDocument().setInfo (edited);
        // The list's listeners rebuild the rows, which copy the new texts out of the document.
        list.notifyListeners();
    }
}

//==============================================================================
ControllerToolbarRemoveButton::ControllerToolbarRemoveButton (ControllerToolbar& owner)
    : ControllerToolbarButton (owner, "-", TRANS ("Remove Controller Mappings"))
{
}

void ControllerToolbarRemoveButton::perform (const core::Ref<Controller>& controller, ControllerListBase& list)
{
    // The question comes last, so the user is asked only about a controller that can be removed.
    if (mapping == nullptr || controller == nullptr || controller->isBuiltin() || ! toolbar.getDialogs().confirmRemove())
        return;
    // A file that stays would bring the controller back at the next start: keep the entry then.
    if (! ControllerFactory::getInstance().deleteController (*controller))
    {
        if (const auto& report = toolbar.getDialogs().reportFailure)
            report (TRANS ("Remove Controller"), TRANS ("The controller's file could not be deleted."));
        return;
    }
    // Read before the removal, after which the controller has no index.
    const int index = list.indexOf (controller.get());
    list.remove (controller.get());

    // The count is that of the shortened list. Of 4 controllers, removing index 1 leaves 3 and
    // picks index 1 again, the one that moved up; removing index 3 fails the test 3 < 3 and picks
    // index 2. With none left, the mapping gets no controller.
    const int count = list.getCount (false);
    core::Ref<Controller> next;
    if (index >= 0 && index < count)
        next = list.getController (index);
    else if (count > 0)
        next = list.getController (count - 1);
    mapping->setController (next);
}

//==============================================================================
ControllerToolbarInfoButton::ControllerToolbarInfoButton (ControllerToolbar& owner)
    : ControllerToolbarButton (owner, "i", TRANS ("Edit Controller Info"))
{
}

void ControllerToolbarInfoButton::perform (const core::Ref<Controller>& controller, ControllerListBase& list)
{
    if (controller != nullptr && ! controller->isBuiltin())
        list.editInfo (controller, nullptr);
}

//==============================================================================
ControllerToolbarDuplicateButton::ControllerToolbarDuplicateButton (ControllerToolbar& owner)
    : ControllerToolbarButton (owner, "x2", TRANS ("Duplicate Controller Mappings"))
{
}

juce::String ControllerToolbarDuplicateButton::makeDuplicateName (const juce::String& model, const juce::StringArray& taken)
{
    auto base = model;
    // A bracket at the very start is part of the name, not a number suffix.
    if (const int open = base.lastIndexOfChar ('('); open > 0)
    {
        const auto tail = base.substring (open);
        if (tail.endsWithChar (')'))
        {
            // Only a number that reads back the same is cut: "(3)" goes, while "(03)" and "(live)"
            // stay, as they read back as 3 and 0. One suffix goes per call, so "A (1) (2)" becomes
            // "A (1)".
            const auto number = tail.substring (1, tail.length() - 1);
            if (number == juce::String (number.getIntValue()))
                base = base.substring (0, open);
        }
    }
    base = base.trimEnd();

    // Upper and lower case count as different here. A copy of "A (2)" is named plain "A" when that
    // is free.
    if (! taken.contains (base, false))
        return base;
    // With "A", "A (1)" and "A (2)" taken, the copy becomes "A (3)".
    for (int i = 1; i <= 99; ++i)
        if (const auto name = base + " (" + juce::String (i) + ")"; ! taken.contains (name, false))
            return name;
    return base;
}

void ControllerToolbarDuplicateButton::perform (const core::Ref<Controller>& controller, ControllerListBase& list)
{
    if (mapping == nullptr || controller == nullptr)
        return;
    auto info = controller->getDocument().getInfo();
    info.setProperty (ControllerInfo::model,
                      makeDuplicateName (info.getProperty (ControllerInfo::model), modelsOfVisibleControllers (list)));
    auto duplicate = createFor (*mapping, info, &controller->getDocument().getMappings());
    if (duplicate == nullptr)
        return;
    list.add (duplicate, false, true, false);
    mapping->setController (duplicate);

    auto edited = duplicate->getDocument().getInfo();
    if (toolbar.getDialogs().editInfo (edited, nullptr, getLookAndFeel()))
    {
        duplicate->getDocument().setInfo (edited);
        list.notifyListeners();
    }
}

//==============================================================================
ControllerToolbarImportButton::ControllerToolbarImportButton (ControllerToolbar& owner)
    : ControllerToolbarButton (owner, "->[]", TRANS ("Import Controller Mappings"))
{
}

void ControllerToolbarImportButton::perform (const core::Ref<Controller>&, ControllerListBase& list)
{
    if (mapping == nullptr)
        return;
    const auto first = list.getController (0);
    // The first controller in the list sets the kind of the document; without one it is -1.
    XmlControllerDocument document (first != nullptr ? first->getDocument().getKind() : -1);
    if (toolbar.getDialogs().importDocument (document).failed())
        return;
    // Unlike Add and Duplicate, this leaves the mapping with the controller it had.
    if (auto controller = createFor (*mapping, document.getInfo(), &document.getMappings()))
        list.add (controller, false, true, false);
}

//==============================================================================
ControllerToolbarExportButton::ControllerToolbarExportButton (ControllerToolbar& owner)
    : ControllerToolbarButton (owner, "[]->", TRANS ("Export Controller Mappings"))
{
}

void ControllerToolbarExportButton::perform (const core::Ref<Controller>& controller, ControllerListBase& list)
{
    if (controller == nullptr)
        return;
    // A copy goes out: saving the controller's own document under another file
    // would send its later saves there and leave its own file behind.
    const auto& source = controller->getDocument();
    XmlControllerDocument copy (source.getKind());
    copy.setMappings (source.getMappings());
    copy.setInfo (source.getInfo());
    copy.setId (list.getUniqueId ((uint32_t) juce::Random().nextInt()));
    toolbar.getDialogs().exportDocument (copy);
}

//==============================================================================
ControllerToolbar::Dialogs ControllerToolbar::Dialogs::standard()
{
    Dialogs dialogs;
    dialogs.editInfo = [] (ControllerInfo& info, juce::Component* parent, juce::LookAndFeel& lookAndFeel) {
        return ControllerInfoWindow::edit (info, parent, &lookAndFeel);
    };
    dialogs.confirmRemove = [] {
        return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::NoIcon, TRANS ("Remove Controller"),
                                                   TRANS ("Are you sure you want to delete this Controller?"));
    };
    dialogs.importDocument = [] (XmlControllerDocument& document) { return document.loadFromUserSpecifiedFile (true); };
    dialogs.exportDocument = [] (XmlControllerDocument& document) { document.saveAsInteractive (true); };
    // Returns at once without waiting for the user, unlike the question above.
    dialogs.reportFailure = [] (const juce::String& title, const juce::String& message) {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
    };
    return dialogs;
}

ControllerToolbar::ControllerToolbar (ControllerListBase& listToEdit, ControllerListBoxModel& listModel, ControllerListBox& box)
    : list (listToEdit), model (listModel), listBox (box)
{
    addAndMakeVisible (searchField);
    // This order is the one getButton counts by and resized lays out, and the number of buttons
    // must stay equal to numButtons.
    buttons.push_back (std::make_unique<ControllerToolbarAddButton> (*this));
    buttons.push_back (std::make_unique<ControllerToolbarRemoveButton> (*this));
    buttons.push_back (std::make_unique<ControllerToolbarInfoButton> (*this));
    buttons.push_back (std::make_unique<ControllerToolbarDuplicateButton> (*this));
    buttons.push_back (std::make_unique<ControllerToolbarImportButton> (*this));
    buttons.push_back (std::make_unique<ControllerToolbarExportButton> (*this));
    for (auto& button : buttons)
        addAndMakeVisible (*button);
    list.addListener (this);
    searchField.addListener (this);
}

ControllerToolbar::~ControllerToolbar()
{
    list.removeListener (this);
    searchField.removeListener (this);
    buttons.clear();
}

void ControllerToolbar::setControllerMapping (const core::Ref<ControllerMapping>& mapping)
{
    for (auto& button : buttons)
        button->setControllerMapping (mapping);
}

void ControllerToolbar::resized()
{
    const int w = getWidth();
    const int half = (int) (getHeight() * 0.5);
    searchField.setBounds (0, 0, w, half - 2);
    const int buttonWidth = w / numButtons;
    // The remainder is split between both ends: a width of 280 gives six buttons of 46 starting at
    // x 2, with 2 pixels left over on the right.
    int x = (w % numButtons) / 2;
    for (auto& button : buttons)
    {
        button->setBounds (x, half, buttonWidth, half - 2);
        x += buttonWidth;
    }
}

void ControllerToolbar::textEditorTextChanged (juce::TextEditor&)
{
    // Remember the list index, since a row number may mean another controller once the filter
    // changes; with nothing selected it is -1, which no row shows.
    const int selectedIndex = model.getListIndex (listBox.getSelectedRow());
    model.setFilter (searchField.getText());
    // The box must know the new row count before a row is selected. Change messages are
    // asynchronous, so listeners see only the selection left at the end.
    listBox.updateContent();
    // The mapping editor hears the new selection and, with none, leaves the mapping without controller.
    if (const int row = model.getRowOfListIndex (selectedIndex); row >= 0)
        listBox.selectRow (row, false, true);
    else
        listBox.deselectAllRows();
}

void ControllerToolbar::controllerListChanged (ControllerListBase*)
{
    // The true makes the field report the change, so the filter is renewed through
    // textEditorTextChanged as if the user had emptied the field.
    searchField.setText ({}, true);
}
} // namespace control

#pragma once

#include "control/controllers/ControllerMapping.h"
#include "mapping/editors/ControllerListBox.h"

#include <functional>
#include <memory>
#include <vector>

namespace control
{
class ControllerToolbar;
class XmlControllerDocument;

/** A button of the controller toolbar. It acts on the controller that its
    controller mapping uses (not on the list's selection) and follows that
    mapping's controller to enable itself; it starts disabled. */
class ControllerToolbarButton : public ControllerMappingListener, public juce::TextButton
{
public:
    ControllerToolbarButton (ControllerToolbar& toolbar, const juce::String& text, const juce::String& tooltip);
    ~ControllerToolbarButton() override;

    void controllerChanged (ControllerMapping*, core::Ref<Controller>) override { updateEnablementFromMapping(); }
    /** The action, on the mapping's controller (empty when there is none). */
    virtual void perform (const core::Ref<Controller>& controller, ControllerListBase& list) = 0;
    virtual void updateEnablement (const core::Ref<Controller>&, bool /*hasController*/, bool /*isEditable*/) {}

    /** Leaves the old mapping's listeners and joins the new one's. */
    void setControllerMapping (const core::Ref<ControllerMapping>& mapping);
    const core::Ref<ControllerMapping>& getControllerMapping() const noexcept { return mapping; }

    void clicked() override;

protected:
    ControllerToolbar& toolbar;
    core::Ref<ControllerMapping> mapping;

private:
    void updateEnablementFromMapping();
};

/** "+": a new controller with the default info, given to the mapping, whose
    info the user then edits. */
class ControllerToolbarAddButton : public ControllerToolbarButton
{
public:
    explicit ControllerToolbarAddButton (ControllerToolbar& toolbar);
    void perform (const core::Ref<Controller>& controller, ControllerListBase& list) override;
    void updateEnablement (const core::Ref<Controller>&, bool, bool) override { setEnabled (true); }
};

/** "-": deletes the mapping's user controller (file and list entry) after asking,
    and gives the mapping the controller that took its place. */
class ControllerToolbarRemoveButton : public ControllerToolbarButton
{
public:
    explicit ControllerToolbarRemoveButton (ControllerToolbar& toolbar);
    void perform (const core::Ref<Controller>& controller, ControllerListBase& list) override;
    void updateEnablement (const core::Ref<Controller>&, bool, bool isEditable) override { setEnabled (isEditable); }
};

/** "i": edits the user controller's info through the list. */
class ControllerToolbarInfoButton : public ControllerToolbarButton
{
public:
    explicit ControllerToolbarInfoButton (ControllerToolbar& toolbar);
    void perform (const core::Ref<Controller>& controller, ControllerListBase& list) override;
    void updateEnablement (const core::Ref<Controller>&, bool, bool isEditable) override { setEnabled (isEditable); }
};

/** "x2": a user copy of the controller with a model name of its own, given to the mapping. */
class ControllerToolbarDuplicateButton : public ControllerToolbarButton
{
public:
    explicit ControllerToolbarDuplicateButton (ControllerToolbar& toolbar);
    void perform (const core::Ref<Controller>& controller, ControllerListBase& list) override;
    void updateEnablement (const core::Ref<Controller>&, bool hasController, bool) override { setEnabled (hasController); }

    /** The model name of a copy of `model` among the `taken` names: the name
        without a trailing "(number)" and blanks, or, when that is taken, the
        first free one of it followed by " (1)" to " (99)"; the bare name when
        all are taken. */
    static juce::String makeDuplicateName (const juce::String& model, const juce::StringArray& taken);
};

/** "->[]": reads a controller file the user picks and adds it to the list. */
class ControllerToolbarImportButton : public ControllerToolbarButton
{
public:
    explicit ControllerToolbarImportButton (ControllerToolbar& toolbar);
    void perform (const core::Ref<Controller>& controller, ControllerListBase& list) override;
    void updateEnablement (const core::Ref<Controller>&, bool, bool) override { setEnabled (true); }
};

/** "[]->": writes a copy of the controller, under an id no controller of the
    list has, to a file the user picks. */
class ControllerToolbarExportButton : public ControllerToolbarButton
{
public:
    explicit ControllerToolbarExportButton (ControllerToolbar& toolbar);
    void perform (const core::Ref<Controller>& controller, ControllerListBase& list) override;
    void updateEnablement (const core::Ref<Controller>&, bool hasController, bool) override { setEnabled (hasController); }
};

/** The strip under the controller list: a search field that filters the list,
    and the buttons Add, Remove, Info, Duplicate, Import and Export.

    The list, model and list box are not owned and outlive the toolbar. Every
    dialog is modal; the toolbar reaches them through `Dialogs`, which tests
    replace. Message thread only. */
class ControllerToolbar : public juce::Component, private juce::TextEditor::Listener, private ControllerListBaseListener
{
public:
    static constexpr int numButtons = 6;

    /** The toolbar's dialogs. */
    struct Dialogs
    {
        /** Edits the info, centred on the parent when one is given; true after OK. */
        std::function<bool (ControllerInfo& info, juce::Component* parent, juce::LookAndFeel& lookAndFeel)> editInfo;
        /** Asks whether the controller is to be deleted. */
        std::function<bool()> confirmRemove;
        /** Loads the document from a file the user picks. */
        std::function<juce::Result (XmlControllerDocument& document)> importDocument;
        /** Saves the document under a file the user picks. */
        std::function<void (XmlControllerDocument& document)> exportDocument;
        /** Tells the user that an action could not be done (texts already translated). */
        std::function<void (const juce::String& title, const juce::String& message)> reportFailure;

        /** The program's own: the info window, JUCE's question box and file dialogs. */
        static Dialogs standard();
    };

    ControllerToolbar (ControllerListBase& list, ControllerListBoxModel& model, ControllerListBox& listBox);
    ~ControllerToolbar() override;

    /** Every button follows the mapping from now on. */
    void setControllerMapping (const core::Ref<ControllerMapping>& mapping);

    ControllerListBase& getList() const noexcept { return list; }
    juce::TextEditor& getSearchField() noexcept { return searchField; }
    /** Add, Remove, Info, Duplicate, Import, Export. */
    ControllerToolbarButton& getButton (int index) { return *buttons[(size_t) index]; }

    Dialogs& getDialogs() noexcept { return dialogs; }
    void setDialogs (Dialogs newDialogs) { dialogs = std::move (newDialogs); }

    void resized() override;

private:
    void textEditorTextChanged (juce::TextEditor&) override;
    void controllerListChanged (ControllerListBase*) override;

    ControllerListBase& list;
    ControllerListBoxModel& model;
    ControllerListBox& listBox;
    juce::TextEditor searchField { {} };
    std::vector<std::unique_ptr<ControllerToolbarButton>> buttons;
    Dialogs dialogs = Dialogs::standard();

    JUCE_DECLARE_NON_COPYABLE (ControllerToolbar)
};
} // namespace control

#pragma once
// The preferences view (view 2 of the main window): a sidebar of sections, each a scrolled
// page of settings bound to the user defaults and the shared news settings, with a help
// button beside each. Its actions move or reset the install folder, clean up downloaded
// disk images, start and stop the helper and confirm beta participation.

#include "Client/Foundation/VDSharedPreferences.hpp"
#include "Client/Shell/VDCleanUpSheet.hpp"
#include "Client/Shell/VDPreferencesServices.hpp"
#include "Platform/Core/NotificationCenter.hpp"

#include <array>
#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/entry.h>
#include <gtkmm/grid.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>
#include <gtkmm/stacksidebar.h>
#include <gtkmm/togglebutton.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

class VDPreferencesController : public Gtk::Box {
  public:
    explicit VDPreferencesController(VDPreferencesServices services = VDWiredPreferencesServices());
    ~VDPreferencesController() override;

    // The root widget the main window puts in its stack.
    Gtk::Widget &rootWidget() { return *this; }
    // Shows the first section from its top.
    void scrollToTop();
    // Shows the settings as they stand now (they may have changed elsewhere).
    void updateFromModel();
    // The light or dark colours of the current appearance.
    void updateColors();

    // Section names, in sidebar order.
    static const std::vector<std::string> &sectionNames();
    Gtk::Stack &sections() { return stack_; }

    void onInstallFolderBrowse();
    void onInstallFolderReset();
    void onCleanUpDownloads();
    void cleanUpAnswered(int answer, int row);
    void onHelpButton(Gtk::ToggleButton &button, int tag);

    // The controls, by the key they edit (tests and the window's own wiring).
    Gtk::CheckButton *checkFor(const std::string &key) const;
    Gtk::ToggleButton *helpButtonFor(int tag) const;
    Gtk::Entry &installFolderField() { return installFolderField_; }
    Gtk::DropDown &bandwidth() { return *bandwidth_; }
    std::array<Gtk::ToggleButton, 4> &cornerButtons() { return corners_; }
    VDCleanUpSheet *cleanUpSheet() const { return cleanUpSheet_.get(); }
    VDSharedPreferences &sharedPreferences() { return *shared_; }

  private:
    Gtk::Box &addSection(const std::string &name);
    Gtk::Box &addRow(Gtk::Box &section, Gtk::Widget &control, int helpTag);
    Gtk::CheckButton &addCheck(Gtk::Box &section, const std::string &key, const std::string &title,
                               int helpTag);
    Gtk::DropDown &addChoice(Gtk::Box &section, const std::string &key, const std::string &title,
                             const std::vector<std::pair<std::string, int>> &choices, int helpTag);
    void buildGeneral();
    void buildDownloads();
    void buildNotifications();
    void buildHelper();
    void buildPrivacy();
    bool refuseDuringCriticalWork();
    void showInstallFolder(const std::optional<std::string> &path);

    VDPreferencesServices services_;
    std::unique_ptr<VDSharedPreferences> shared_;
    Gtk::StackSidebar sidebar_;
    Gtk::Stack stack_;
    std::vector<Gtk::ScrolledWindow *> scrollers_;
    std::map<std::string, Gtk::CheckButton *> checks_;
    std::map<int, Gtk::ToggleButton *> helpButtons_;
    std::map<std::string, std::pair<Gtk::DropDown *, std::vector<int>>> choices_;
    Gtk::Entry installFolderField_;
    Gtk::DropDown *bandwidth_ = nullptr;
    std::array<Gtk::ToggleButton, 4> corners_;
    std::unique_ptr<VDCleanUpSheet> cleanUpSheet_;
    bool updatingFromModel_ = false;
    Platform::ScopedObserver defaultsObserver_;
    sigc::connection appearanceConnection_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

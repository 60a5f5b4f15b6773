#pragma once
// The change-app panel as a native file chooser (portal or GTK dialog) over the main window.
// An application bundle is a folder here, so the chooser picks folders; the library manager
// applies its own rules to the choice.

#include "Client/Library/VDAppChooser.hpp"

#include <memory>

namespace Gtk {
class FileChooserNative;
}

class VDFileChooserAppChooser final : public VDAppChooser {
  public:
    enum class Choice { Accept, OpenFolder, Refuse };
    // What a chosen path means under the request's rule; "~/" is the home folder.
    static Choice decide(const VDAppChooserRequest &request, const std::string &path);
    static std::string expandTilde(const std::string &path);
    // The outermost "X.app" folder holding the path, or the path itself.
    static std::string enclosingBundle(const std::string &path);

    VDFileChooserAppChooser();
    ~VDFileChooserAppChooser() override;
    void chooseApp(const VDAppChooserRequest &request,
                   std::function<void(std::optional<std::string>)> done) override;

  private:
    void present(const VDAppChooserRequest &request, std::function<void(std::optional<std::string>)> done);
    std::shared_ptr<Gtk::FileChooserNative> panel_; // the one shown, kept until it answers
};

#pragma once
// The GTK application. Its delegate runs the launch chain up to the main window.
// Options: --store-url URL, --non-unique (lets several instances run, as tests do).

#include "Client/App/VDAppDelegate.hpp"

#include <gtkmm/application.h>
#include <memory>
#include <string>

class OrvelleApplication : public Gtk::Application {
  public:
    static Glib::RefPtr<OrvelleApplication>
    create(Gio::Application::Flags flags = Gio::Application::Flags::NONE);

    void setStoreURL(std::string url) { storeURL_ = std::move(url); }
    const std::string &storeURL() const { return storeURL_; }
    // For tests: shorter start-up time-outs, and where browser pages go.
    void setDelegateOptions(VDAppDelegate::Options options) { delegateOptions_ = std::move(options); }

    // A user's quit request ("app.quit", Ctrl+Q): goes through at once before the launch is
    // complete or while the quit warnings show; otherwise the main window decides.
    void requestQuit();

    // The program's own application: the process ends with it, so at shutdown the main window,
    // its tables, the game list and the web view are left to the process's end instead of
    // being taken apart piece by piece (with a large library, most of the quit).
    void setProcessEndsWithApplication(bool ends) { processEndsWithApplication_ = ends; }

    // The delegate from start-up to shutdown; nullptr otherwise.
    VDAppDelegate *delegate() const { return delegate_.get(); }

  protected:
    explicit OrvelleApplication(Gio::Application::Flags flags);
    void on_startup() override;
    void on_activate() override;
    // "orvelle://" links (a desktop launcher's "orvelle://run/<product id>") wait for the
    // launch, then go to the library manager.
    void on_open(const type_vec_files &files, const Glib::ustring &hint) override;
    void on_shutdown() override;

  private:
    // Quits at once, after telling whatever holds the main loop.
    void quitNow();
    int handleLocalOptions(const Glib::RefPtr<Glib::VariantDict> &options);
    void showProduct(const Glib::VariantBase &productID);
    void launchOnce();

    std::string storeURL_;
    VDAppDelegate::Options delegateOptions_;
    std::unique_ptr<VDAppDelegate> delegate_;
    bool launched_ = false;
    bool processEndsWithApplication_ = false;
};

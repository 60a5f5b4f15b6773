#pragma once
// The GTK application: one store window showing the store's address.
// Options: --store-url URL, --non-unique (lets several instances run, as tests do).

#include "Client/MainWindow/StoreWindow.hpp"

#include <gtkmm/application.h>
#include <memory>
#include <string>

class OrvelleApplication : public Gtk::Application {
  public:
    static Glib::RefPtr<OrvelleApplication>
    create(Gio::Application::Flags flags = Gio::Application::Flags::NONE);

    void setStoreURL(std::string url) { storeURL_ = std::move(url); }
    const std::string &storeURL() const { return storeURL_; }

    // The window, once the application has been activated.
    StoreWindow *storeWindow() const { return window_.get(); }
    // Closes and frees the window; the window holds the application, so this also lets the
    // application go away.
    void closeStoreWindow();

  protected:
    explicit OrvelleApplication(Gio::Application::Flags flags);
    void on_startup() override;
    void on_activate() override;
    // "orvelle://run/<product id>" from a desktop launcher goes to the library manager.
    void on_open(const type_vec_files &files, const Glib::ustring &hint) override;
    void on_shutdown() override;

  private:
    int handleLocalOptions(const Glib::RefPtr<Glib::VariantDict> &options);
    void showProduct(const Glib::VariantBase &productID);

    std::string storeURL_;
    std::unique_ptr<StoreWindow> window_;
    bool launchStepsStarted_ = false;
    bool launchStepsDone_ = false;
};

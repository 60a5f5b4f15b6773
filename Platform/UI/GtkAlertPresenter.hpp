#pragma once
// Alerts as GTK message dialogs: transient for and modal to the parent window (the sheet of
// this desktop), or a modal window of their own without one.

#include "Platform/UI/AlertPresenter.hpp"

#include <map>
#include <memory>

namespace Gtk {
class CheckButton;
class MessageDialog;
} // namespace Gtk

namespace Platform {

class GtkAlertPresenter : public AlertPresenter {
  public:
    GtkAlertPresenter();
    ~GtkAlertPresenter() override; // closes what is still shown, without completions
    GtkAlertPresenter(const GtkAlertPresenter &) = delete;
    GtkAlertPresenter &operator=(const GtkAlertPresenter &) = delete;

    AlertId present(AlertRequest request, Completion completion) override;
    void end(AlertId id, int response = AlertResponse::stop) override;
    bool isPresented(AlertId id) const override;

    // The dialog of a presented alert and its check box; nullptr when there is none.
    Gtk::MessageDialog *dialog(AlertId id) const;
    Gtk::CheckButton *suppressionButton(AlertId id) const;

  private:
    struct Presented;
    void finish(AlertId id, int response);
    static void releaseLater(std::shared_ptr<Presented> presented);

    std::map<AlertId, std::unique_ptr<Presented>> presented_;
    AlertId nextId_ = 1;
};

} // namespace Platform

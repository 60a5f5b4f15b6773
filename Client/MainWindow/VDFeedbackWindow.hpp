#pragma once
// The feedback-report window: a small form for app or translation feedback, posted to the
// address the main window answers, with its custom parameters. The report carries the
// library's game archives, so it leaves only over https (plain http only to this machine)
// and the form says so. One window, hidden on close and shown again.

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>
#include <map>
#include <memory>
#include <string>

namespace Platform {
class HttpClient;
class HttpTask;
} // namespace Platform

class VDFeedbackWindow : public Gtk::Window {
  public:
    struct Answers {
        std::function<std::string()> targetURL;
        std::function<std::map<std::string, std::string>()> customParameters;
    };

    VDFeedbackWindow(Answers answers, std::shared_ptr<Platform::HttpClient> http);
    ~VDFeedbackWindow() override;

    // Shows the form for app feedback or for a translation report.
    void reportFeedback(bool translation, Gtk::Window *parent);
    // Posts the typed text; also the Send button's action.
    void send();

    // The form body: "type", "message" and each custom parameter, form-encoded.
    static std::string formBody(bool translation, const std::string &message,
                                const std::map<std::string, std::string> &parameters);

    Gtk::TextView &messageView() { return message_; }
    Gtk::Button &sendButton() { return sendButton_; }
    std::string statusText() const { return status_.get_text(); }
    bool sending() const { return task_ != nullptr; }

  private:
    void updateSendButton();
    void finished(bool ok, const std::string &problem);

    Answers answers_;
    std::shared_ptr<Platform::HttpClient> http_;
    std::shared_ptr<Platform::HttpTask> task_;
    bool translation_ = false;
    Gtk::Box box_{Gtk::Orientation::VERTICAL, 10};
    Gtk::Label heading_;
    Gtk::Label explanation_;
    Gtk::ScrolledWindow scroller_;
    Gtk::TextView message_;
    Gtk::Label privacy_;
    Gtk::Label status_;
    Gtk::Box buttons_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Button cancelButton_;
    Gtk::Button sendButton_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

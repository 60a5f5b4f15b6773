/*
 * Forwards each call to a real GTK presenter while keeping the requests and ids in call order, so
 * that a test can inspect, picture and end the newest alert.
 */
#pragma once
// Real GTK alerts whose ids and requests the test can see, to picture and answer them.

#include "Platform/UI/GtkAlertPresenter.hpp"

#include <gtkmm/messagedialog.h>
#include <vector>

class RecordingGtkAlerts : public Platform::AlertPresenter {
  public:
    Platform::AlertId present(Platform::AlertRequest request, Completion completion) override
    {
        // Copied before the move below, which may leave request empty.
        requests.push_back(request);
        const auto id = gtk.present(std::move(request), std::move(completion));
        ids.push_back(id);
        return id;
    }
    void end(Platform::AlertId id, int response) override { gtk.end(id, response); }
    bool isPresented(Platform::AlertId id) const override { return gtk.isPresented(id); }

    Gtk::MessageDialog *lastDialog() const { return ids.empty() ? nullptr : gtk.dialog(ids.back()); }

    Platform::GtkAlertPresenter gtk;
    std::vector<Platform::AlertId> ids;
    std::vector<Platform::AlertRequest> requests;
};

/*
 * Turns a notification into a GNotification and sends it through the default application, provided
 * that is registered. An image without a texture at hand takes a detour: delivery returns at once,
 * and a second delivery follows with the finished texture in the image's place. The class keeps no
 * state, so any instance can deliver or withdraw.
 */
#include "Platform/UI/UserNotifications.hpp"

#include "Platform/UI/PicturePaintable.hpp"

#include <gdk/gdk.h>
#include <gio/gio.h>

namespace Platform {

GNotification *GioUserNotifications::makeNotification(const UserNotification &notification)
{
    GNotification *made = g_notification_new(notification.title.c_str());
    g_notification_set_body(made, notification.body.c_str());
    // A path wins over an image, and an empty path counts as none. The GNotification holds its own
    // reference to the icon, so the local ones are dropped here.
    if (notification.imagePath && !notification.imagePath->empty()) {
        GFile *file = g_file_new_for_path(notification.imagePath->c_str());
        GIcon *icon = g_file_icon_new(file);
        g_notification_set_icon(made, icon);
        g_object_unref(icon);
        g_object_unref(file);
    } else if (notification.image) {
        // Without a texture at hand the notification is made with no icon; deliver waits for the
        // texture before coming here.
        if (const auto texture = notification.image->textureAtHand(); texture) {
            GBytes *png = gdk_texture_save_to_png_bytes(texture->gobj());
            GIcon *icon = g_bytes_icon_new(png);
            g_notification_set_icon(made, icon);
            g_object_unref(icon);
            g_bytes_unref(png);
        }
    }
    if (notification.defaultAction) {
        // The new variant's reference is floating and the notification takes it over, so it is not
        // released here.
        if (notification.actionTarget)
            g_notification_set_default_action_and_target_value(
                made, notification.defaultAction->c_str(), g_variant_new_string(notification.actionTarget->c_str()));
        else
            g_notification_set_default_action(made, notification.defaultAction->c_str());
    }
    return made;
}

void GioUserNotifications::deliver(const UserNotification &notification)
{
    // A picture still to be decoded is made away from the window's thread, then sent.
    if ((!notification.imagePath || notification.imagePath->empty()) && notification.image &&
        !notification.image->textureAtHand()) {
        // The callback copies the notification, as the caller's may be gone by then, and delivers
        // through a fresh instance, so this one need not live that long.
        makeTextureLater(notification.image, [notification](const Glib::RefPtr<Gdk::Texture> &texture) {
            UserNotification made = notification;
            made.image = Image::fromTexture(texture);
            GioUserNotifications().deliver(made);
        });
        return;
    }
    GApplication *application = g_application_get_default();
    if (!application || !g_application_get_is_registered(application))
        return;
    GNotification *made = makeNotification(notification);
    // With a null identifier no later notification replaces this one, and withdraw, which ignores
    // an empty identifier, cannot take it away.
    g_application_send_notification(application,
                                    notification.identifier.empty() ? nullptr : notification.identifier.c_str(), made);
    g_object_unref(made);
}

void GioUserNotifications::withdraw(const std::string &identifier)
{
    GApplication *application = g_application_get_default();
    if (identifier.empty() || !application || !g_application_get_is_registered(application))
        return;
    g_application_withdraw_notification(application, identifier.c_str());
}

} // namespace Platform

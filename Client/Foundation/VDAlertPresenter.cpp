/*
 * Keeps one presenter for the whole process.
 */
#include "Client/Foundation/VDAlertPresenter.hpp"

#include "Platform/UI/GtkAlertPresenter.hpp"

namespace {

// Null until first use and after a reset; VDAlertPresenter then makes the GTK one.
std::shared_ptr<Platform::AlertPresenter> presenter;

} // namespace

Platform::AlertPresenter &VDAlertPresenter()
{
    if (!presenter)
        presenter = std::make_shared<Platform::GtkAlertPresenter>();
    return *presenter;
}

void VDSetAlertPresenter(std::shared_ptr<Platform::AlertPresenter> newPresenter)
{
    presenter = std::move(newPresenter);
}

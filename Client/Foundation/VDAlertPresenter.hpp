#pragma once
// The presenter every alert of the application goes through: GTK dialogs by default,
// a scripted presenter in tests. Main thread only.

#include "Platform/UI/AlertPresenter.hpp"

#include <memory>

Platform::AlertPresenter &VDAlertPresenter();
// nullptr restores the GTK presenter.
void VDSetAlertPresenter(std::shared_ptr<Platform::AlertPresenter> presenter);

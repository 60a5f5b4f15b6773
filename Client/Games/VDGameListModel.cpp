/*
 * Keeps a list model equal to the controller's arranged objects by handing it the whole list on
 * each change.
 */
#include "Client/Games/VDGameListModel.hpp"

#include "Client/Games/VDGame.hpp"

VDGameListModel::VDGameListModel(VDArrayController &controller)
    : controller_(controller)
{
    token_ = controller_.addArrangedObjectsObserver([this] { update(); });
    // Fills the model at once, without waiting for a change.
    update();
}

VDGameListModel::~VDGameListModel()
{
    // The observer captured this.
    controller_.removeArrangedObjectsObserver(token_);
}

void VDGameListModel::update()
{
    model_.setObjects(controller_.arrangedObjects());
}

std::shared_ptr<VDGame> VDGameListModel::gameForItem(const Glib::RefPtr<Glib::ObjectBase> &item)
{
    auto shared = std::dynamic_pointer_cast<Platform::SharedObjectItem>(item);
    return shared ? shared->get<VDGame>() : nullptr;
}

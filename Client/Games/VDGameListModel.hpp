#pragma once
// The game list's arranged objects as a Gio::ListModel for the library views: follows every
// change of the arranged objects while it lives.

#include "Client/Games/VDArrayController.hpp"
#include "Platform/UI/SharedObjectListModel.hpp"

#include <cstddef>
#include <functional>
#include <memory>

class VDGameListModel {
public:
    explicit VDGameListModel(VDArrayController &controller);
    ~VDGameListModel();
    VDGameListModel(const VDGameListModel &) = delete;
    VDGameListModel &operator=(const VDGameListModel &) = delete;

    Glib::RefPtr<Gio::ListModel> model() const { return model_.model(); }
    // See Platform::SharedObjectListModel::setRebinder.
    void setRebinder(Platform::SharedObjectListModel::Rebinder rebinder) { model_.setRebinder(std::move(rebinder)); }
    // See Platform::SharedObjectListModel::setRetirer.
    void setRetirer(Platform::SharedObjectListModel::Retirer wanted) { model_.setRetirer(std::move(wanted)); }
    bool retiring() const { return model_.retiring(); }
    // The places of the list itself; any past them are retiring.
    std::size_t size() const { return model_.size(); }
    bool retire(std::size_t count) { return model_.retire(count); }
    // The record an item of the model stands for; nullptr for anything else.
    static std::shared_ptr<VDGame> gameForItem(const Glib::RefPtr<Glib::ObjectBase> &item);

private:
    void update();

    VDArrayController &controller_;
    Platform::SharedObjectListModel model_;
    VDArrayController::ObserverToken token_ = 0;
};

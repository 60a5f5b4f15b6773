/*
 * Checks that a list model fed with whole vectors of shared objects works out what changed between
 * one vector and the next. Every setObjects call is compared with the previous content; the tests
 * look at the announced change, at the identity of the row items and at what a selection on top of
 * the model makes of it.
 */
#include "Platform/UI/SharedObjectListModel.hpp"

#include <gtest/gtest.h>
#include <gtkmm/singleselection.h>

#include <algorithm>
#include <map>
#include <tuple>

using Platform::SharedObjectItem;
using Platform::SharedObjectListModel;

namespace {

using Objects = std::vector<std::shared_ptr<void>>;
using Change = std::tuple<guint, guint, guint>; // position, removed, added

// The pointer is typed void, but make_shared has stored how to destroy the int. Readers must ask
// for the same type again with get<int>().
std::shared_ptr<void> object(int value)
{
    return std::make_shared<int>(value);
}

std::vector<int> values(const Glib::RefPtr<Gio::ListModel> &model)
{
    std::vector<int> shown;
    for (guint i = 0; i < model->get_n_items(); ++i)
        shown.push_back(*std::dynamic_pointer_cast<SharedObjectItem>(model->get_object(i))->get<int>());
    return shown;
}

// Bare pointers for comparing identity only: they hold no reference, so they are good just as long
// as the model keeps the items.
std::vector<GObject *> items(const Glib::RefPtr<Gio::ListModel> &model)
{
    std::vector<GObject *> all;
    for (guint i = 0; i < model->get_n_items(); ++i)
        all.push_back(model->get_object(i)->gobj());
    return all;
}

// The handler captures this, so a recorder must stay where it is while the model can still emit.
// It hears only changes made after its construction, which leaves out the first filling.
struct Recorder {
    std::vector<Change> changes;
    explicit Recorder(const Glib::RefPtr<Gio::ListModel> &model)
    {
        model->signal_items_changed().connect(
            [this](guint position, guint removed, guint added) { changes.emplace_back(position, removed, added); });
    }
};

} // namespace

// Each change is announced in the fewest rows, and an object keeps its item wherever it goes.
TEST(SharedObjectListModel, AnnouncesTheSmallestChangeAndKeepsEachObjectsItem)
{
    struct Case {
        const char *name;
        std::vector<int> before;
        std::vector<int> after;
        std::vector<Change> expected;
    };
    // A change spans everything between the common start and the common end. For "moved down", 0
    // and 4 stay put while 1, 2, 3 become 2, 3, 1: position 1, three removed, three added.
    const std::vector<Case> cases{
        {"unchanged", {0, 1, 2, 3}, {0, 1, 2, 3}, {}},
        {"moved down", {0, 1, 2, 3, 4}, {0, 2, 3, 1, 4}, {{1, 3, 3}}},
        {"moved up", {0, 1, 2, 3, 4}, {0, 3, 1, 2, 4}, {{1, 3, 3}}},
        {"first to last", {0, 1, 2, 3}, {1, 2, 3, 0}, {{0, 4, 4}}},
        {"two swapped", {0, 1, 2, 3}, {0, 2, 1, 3}, {{1, 2, 2}}},
        {"order turned around", {0, 1, 2, 3}, {3, 2, 1, 0}, {{0, 4, 4}}},
        {"inserted", {0, 1, 3}, {0, 1, 2, 3}, {{2, 0, 1}}},
        {"removed", {0, 1, 2, 3}, {0, 2, 3}, {{1, 1, 0}}},
        {"replaced", {0, 1, 2}, {0, 5, 2}, {{1, 1, 1}}},
        {"emptied", {0, 1}, {}, {{0, 2, 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<void>> pool;
        for (int i = 0; i < 6; ++i)
            pool.push_back(object(i));
        const auto pick = [&](const std::vector<int> &indexes) {
            Objects picked;
            for (int i : indexes)
                picked.push_back(pool[std::size_t(i)]);
            return picked;
        };
        SharedObjectListModel model;
        model.setObjects(pick(c.before));
        std::map<int, GObject *> itemOf;
        const auto before = items(model.model());
        for (std::size_t i = 0; i < c.before.size(); ++i)
            itemOf[c.before[i]] = before[i];

        Recorder recorder(model.model());
        model.setObjects(pick(c.after));
        EXPECT_EQ(recorder.changes, c.expected);
        EXPECT_EQ(values(model.model()), c.after);
        const auto after = items(model.model());
        // Objects that were not in the list before have no earlier item to compare with and are
        // skipped.
        for (std::size_t i = 0; i < c.after.size(); ++i)
            if (itemOf.count(c.after[i]))
                EXPECT_EQ(after[i], itemOf[c.after[i]]) << "object " << c.after[i] << " got a new item";
    }
}

TEST(SharedObjectListModel, ReleasesTheObjectsThatLeft)
{
    SharedObjectListModel model;
    auto kept = object(1);
    std::weak_ptr<void> gone;
    {
        // The inner scope drops the test's own reference, so afterwards only the model keeps this
        // object alive.
        auto leaving = object(2);
        gone = leaving;
        model.setObjects({kept, leaving});
    }
    model.setObjects({kept});
    EXPECT_TRUE(gone.expired());
    // Back again: a new item for it, the one that stayed keeps its own.
    GObject *keptItem = model.model()->get_object(0)->gobj();
    model.setObjects({object(3), kept});
    EXPECT_EQ(model.model()->get_object(1)->gobj(), keptItem);
}

// A view's selection follows its object through a new order instead of being dropped.
TEST(SharedObjectListModel, SelectionFollowsTheObjectThroughANewOrder)
{
    Objects objects;
    for (int i = 0; i < 100; ++i)
        objects.push_back(object(i));
    SharedObjectListModel model;
    model.setObjects(objects);
    auto selection = Gtk::SingleSelection::create(model.model());
    // Without autoselect, a lost selection shows as no selection instead of landing on some other
    // row.
    selection->set_autoselect(false);
    selection->set_selected(10);

    std::reverse(objects.begin(), objects.end());
    model.setObjects(objects);
    // Reversing 100 rows moves index 10 to 99 - 10 = 89.
    EXPECT_EQ(selection->get_selected(), 89u);

    // The selected object itself moves (a game played moves to the top of "last played").
    std::rotate(objects.begin(), objects.begin() + 89, objects.begin() + 90);
    // The rotation brought index 89 to the front and pushed rows 0 to 88 down by one.
    model.setObjects(objects);
    EXPECT_EQ(selection->get_selected(), 0u);
    ASSERT_TRUE(selection->get_selected_item());
    // The value shows that row 0 is selected because the object went there, not because the
    // selection was reset to the top.
    EXPECT_EQ(*std::dynamic_pointer_cast<SharedObjectItem>(selection->get_selected_item())->get<int>(), 10);
}

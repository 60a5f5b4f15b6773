// Demo prices, software updates and CPU data: what is asked, what is announced and applied,
// and when the throttled forms run.

#include "tests/Library/LibraryFixture.hpp"

namespace OrvelleTest {
namespace {

using OrvelleStandin::XmlRpcAnswer;
using OrvelleStandin::XmlRpcRecordEntry;

// Answers the price, update and CPU requests with scripted records and checks what the manager
// sends, stores on the entries and announces. SetUp turns on both notification settings, then
// starts the store and the manager and drops the start-up requests. The first three tests go
// through answerAndRun(), which installs the answer, runs one refresh and waits for it. The last
// test calls the throttled forms itself, because it also has to show that nothing is sent.
class Refreshes : public LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        // Both announcements are switched on before the manager wakes, as the tests count
        // delivered notifications.
        defaults->registerDefaults({{"AppNotifyDemoOnSale", Platform::Value(true)},
                                    {"AppNotifyGameUpdateReady", Platform::Value(true)}});
        startStore();
        manager->awakeFromNib();
        manager->loadGameData();
        runMainLoopFor(0.1);
        endpoint.clearCalls();
    }

    std::size_t calls(std::string_view method) const { return endpoint.callsTo(std::string(method)).size(); }

    // Puts a successful result in front of the given fields, then waits for the request count to
    // rise above its earlier value. The extra 0.2 s gives the reply time to be applied. It fails
    // when no request is sent, so it doesn't suit cases that expect silence.
    void answerAndRun(std::string_view method, std::vector<std::vector<std::pair<std::string, std::string>>> records,
                      const std::function<void()> &refresh)
    {
        std::vector<XmlRpcRecordEntry> entries;
        for (auto &fields : records) {
            XmlRpcRecordEntry entry;
            entry.record = {{"result", "0"}};
            entry.record.insert(entry.record.end(), fields.begin(), fields.end());
            entries.push_back(entry);
        }
        endpoint.answer(std::string(method), XmlRpcAnswer::records(entries));
        const auto before = calls(method);
        refresh();
        ASSERT_TRUE(runMainLoopUntil([&] { return calls(method) > before; }));
        runMainLoopFor(0.2);
    }

    std::vector<std::string> deliveredTexts() const
    {
        std::vector<std::string> texts;
        for (const auto &notification : notifications.delivered)
            texts.push_back(notification.body.empty() ? notification.title : notification.body);
        return texts;
    }
};

TEST_F(Refreshes, DemoPricesAnnounceASaleOnce)
{
    auto demo = add("Space", "11", {"demo"}, VDGameStatus::DemoReady);
    auto bought = add("Bought", "12", {"demo"}, VDGameStatus::DemoReady);
    // Keeps this demo out of the price request, which is checked below to name product 11 alone.
    bought->setIsPurchasedDemo(true);
    const std::vector<std::vector<std::pair<std::string, std::string>>> sale = {
        {{"ProductID", "11"}, {"RegularPrice", "9.99"}, {"SalePrice", "7.49"}},
        {{"ProductID", "11"}, {"RegularPrice", "9.99"}}}; // a key missing: skipped
    answerAndRun(VDXMLRPCMethodDemoPricing, sale, [&] { manager->updateDemoPricing(); });
    EXPECT_EQ(endpoint.callsTo(std::string(VDXMLRPCMethodDemoPricing))[0].params[0].stringValue(), "11");
    ASSERT_EQ(notifications.delivered.size(), 1u);
    // The discount comes from the two prices: (9.99 - 7.49) / 9.99 is about 0.2503, shown as 25%.
    EXPECT_NE(deliveredTexts()[0].find("25% off"), std::string::npos) << deliveredTexts()[0];
    EXPECT_EQ(demo->salePrice(), "7.49");
    answerAndRun(VDXMLRPCMethodDemoPricing, sale, [&] { manager->updateDemoPricing(); });
    EXPECT_EQ(notifications.delivered.size(), 1u); // the same price again: nothing
    // A sale price of "0" replaces the stored 7.49 but announces nothing, so the count stays at
    // one.
    answerAndRun(VDXMLRPCMethodDemoPricing, {{{"ProductID", "11"}, {"RegularPrice", "9.99"}, {"SalePrice", "0"}}},
                 [&] { manager->updateDemoPricing(); });
    EXPECT_EQ(notifications.delivered.size(), 1u);
    EXPECT_EQ(demo->salePrice(), "0");
}

// Versions are compared as installed against offered: 5 against 6 is an update, 9 against 9 is
// not. Product 22 would qualify with 1 against 6, but its record carries SelfUpdating, so nothing
// is stored for it.
TEST_F(Refreshes, SoftwareUpdatesAnnouncedOnceAndNeverForSelfUpdating)
{
    auto game = add("Quake", "21", {"purchase"}, VDGameStatus::GameReady);
    game->setVersionInt("5");
    auto selfUpdating = add("Steamy", "22", {"purchase"}, VDGameStatus::GameReady);
    selfUpdating->setVersionInt("1");
    auto current = add("Current", "23", {"purchase"}, VDGameStatus::GameReady);
    current->setVersionInt("9");
    const std::vector<std::vector<std::pair<std::string, std::string>>> updates = {
        {{"ProductID", "21"}, {"VersionInt", "6"}, {"VersionString", "1.6"}},
        {{"ProductID", "22"}, {"VersionInt", "6"}, {"VersionString", "1.6"}, {"SelfUpdating", "1"}},
        {{"ProductID", "23"}, {"VersionInt", "9"}, {"VersionString", "1.9"}}};
    answerAndRun(VDXMLRPCMethodSoftwareUpdates, updates, [&] { manager->updateSoftware(); });
    // The self-updating product is asked about like the others; it is set aside only when its
    // record comes back.
    EXPECT_EQ(endpoint.callsTo(std::string(VDXMLRPCMethodSoftwareUpdates))[0].params[0].stringValue(), "21,22,23");
    EXPECT_EQ(game->updateVersionInt(), "6");
    EXPECT_EQ(game->updateVersionString(), "1.6");
    EXPECT_TRUE(selfUpdating->updateVersionInt().empty());
    EXPECT_TRUE(current->updateVersionInt().empty());
    EXPECT_EQ(notifications.delivered.size(), 1u);
    // The same versions arrive again. As they were stored the first time, there is no second
    // announcement.
    answerAndRun(VDXMLRPCMethodSoftwareUpdates, updates, [&] { manager->updateSoftware(); });
    EXPECT_EQ(notifications.delivered.size(), 1u);
}

// Two entries share product 31 and the reply has a single record for it, so stopping at the first
// match would leave the second entry without its value.
TEST_F(Refreshes, CPUDataAppliesToEveryEntryOfTheProduct)
{
    auto first = add("One", "31", {"demo"}, VDGameStatus::DemoReady);
    auto second = add("Two", "31", {"demo"}, VDGameStatus::DemoReady);
    answerAndRun(VDXMLRPCMethodCPUDisabled, {{{"ProductID", "31"}, {"CPUReq", "ppc"}}},
                 [&] { manager->updateCPUDisabled(); });
    EXPECT_EQ(first->cpuReq(), "ppc");
    EXPECT_EQ(second->cpuReq(), "ppc");
}

TEST_F(Refreshes, ThrottlesAndGuards)
{
    // Installed for real, so that the start-up audit keeps it ready.
    add("Demo", "41", {"demo"}, VDGameStatus::DemoReady)->setAppURL(makeApp(demosInstall / "Demo.app", "com.test.demo"));
    // Pairs a request with its throttled member function, so one loop covers the three refreshes.
    // The intervals are in seconds: one minute, three hours and twelve hours.
    struct Row {
        std::string_view method;
        double interval;
        void (VDGameManager::*throttled)();
    } rows[] = {
        {VDXMLRPCMethodDemoPricing, 60, &VDGameManager::updateDemoPricingAfterTimeHasPassed},
        {VDXMLRPCMethodSoftwareUpdates, 10'800, &VDGameManager::updateSoftwareAfterTimeHasPassed},
        {VDXMLRPCMethodCPUDisabled, 43'200, &VDGameManager::updateCPUDisabledAfterTimeHasPassed},
    };
    for (const Row &row : rows) {
        // A fresh manager for each row keeps the times stamped during the previous row from
        // affecting this one.
        makeManager();
        manager->awakeFromNib();
        manager->loadGameData();
        // Start-up requests have to be through before the calls are cleared, or they would count
        // against the zero expected below.
        runMainLoopFor(0.2);
        endpoint.clearCalls();
        env.clock.advance(row.interval); // exactly the interval: nothing
        (manager.get()->*row.throttled)();
        env.clock.advance(1);
        withinWakeWindow = true; // woke less than 15 s ago: nothing, nothing stamped
        (manager.get()->*row.throttled)();
        withinWakeWindow = false;
        runMainLoopFor(0.2);
        // Covers both held-back calls, the one at exactly the interval and the one inside the wake
        // window. The next call sends at once with the clock unmoved, which shows that the wake
        // window stamped nothing.
        EXPECT_EQ(calls(row.method), 0u) << row.method;
        (manager.get()->*row.throttled)();
        EXPECT_TRUE(runMainLoopUntil([&] { return calls(row.method) == 1; })) << row.method;
    }
    // Without ready demos no price request is sent and the time stays.
    list.games.clear();
    const auto stamped = manager->updateDemoPricingTime;
    // Moves the clock away from the stored time; without this a new stamp could equal the old one
    // and the comparison would prove nothing.
    env.clock.advance(100);
    manager->updateDemoPricing();
    EXPECT_EQ(manager->updateDemoPricingTime.secondsSince1970, stamped.secondsSince1970);
}

} // namespace
} // namespace OrvelleTest

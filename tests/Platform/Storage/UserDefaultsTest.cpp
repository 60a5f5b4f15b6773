/*
 * Checks the defaults store: the order in which its layers are searched, the conversions of its
 * getters, its files on disk, its change notices and its behaviour when several writers compete. A
 * set call reaches the domain's property list file at once, and reads pick up changes made to that
 * file by others, so the tests often look at a domain through a second object or directly through
 * the file. Refused writes show up later, in the result of synchronize().
 */
#include "Platform/Core/NotificationCenter.hpp"
#include "Platform/Storage/AtomicFile.hpp"
#include "Platform/Storage/PropertyList.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/Storage/UserDefaults.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Platform;
namespace fs = std::filesystem;

namespace {

// Each test uses its own domain names, so tests never see each other's files.
std::string uniqueDomain(const std::string &stem)
{
    // The process number keeps apart test processes that use one preferences folder, and the
    // counter separates domains within a process. The first "app" domain of process 1234 ends in
    // "app.1234.1".
    static std::atomic<int> counter{0};
    return "net.orvelle.test." + stem + "." + std::to_string(getpid()) + "." + std::to_string(++counter);
}

// Gives the file that a domain is stored in, so that tests can inspect, replace or damage it
// without going through UserDefaults.
fs::path fileOf(const std::string &domain)
{
    return StandardFolders::preferencesFolder() / (domain + ".plist");
}

} // namespace

TEST(UserDefaults, LooksUpVolatileThenOwnThenSuitesThenRegistered)
{
    const auto domain = uniqueDomain("app"), suite = uniqueDomain("suite");
    UserDefaults defaults(domain);
    defaults.registerDefaults({{"Key", Value("registered")}, {"OnlyRegistered", Value(7)}});
    // This writes the suite's own file, not the domain of this object, and its values are found
    // only once the suite is added.
    ASSERT_TRUE(defaults.setPersistentDomain({{"Key", Value("suite")}, {"OnlySuite", Value(true)}}, suite));
    defaults.addSuiteNamed(suite);
    EXPECT_EQ(defaults.objectForKey("Key"), Value("suite"));

    defaults.setObject(Value("own"), "Key");
    EXPECT_EQ(defaults.objectForKey("Key"), Value("own"));
    defaults.setVolatileDomain({{"Key", Value("volatile")}});
    EXPECT_EQ(defaults.objectForKey("Key"), Value("volatile"));
    defaults.setVolatileDomain({});

    // Only the object's own value is removed. The suite's value, hidden until now, shows through
    // again, and after the suite is dropped the registered one does.
    defaults.removeObjectForKey("Key");
    EXPECT_EQ(defaults.objectForKey("Key"), Value("suite"));
    defaults.removeSuiteNamed(suite);
    EXPECT_EQ(defaults.objectForKey("Key"), Value("registered"));
    EXPECT_TRUE(defaults.objectForKey("Missing").isNull());

    defaults.addSuiteNamed(suite);
    // The merged dictionary follows the same order as single lookups: "Key" comes from the suite
    // although it is registered too, and keys found in just one layer are kept.
    const Dictionary all = defaults.dictionaryRepresentation();
    EXPECT_EQ(all.at("Key"), Value("suite"));
    EXPECT_EQ(all.at("OnlyRegistered"), Value(7));
    EXPECT_EQ(all.at("OnlySuite"), Value(true));
}

TEST(UserDefaults, TypedGettersConvertLikeThePlatform)
{
    UserDefaults defaults(uniqueDomain("typed"));
    defaults.registerDefaults({
        {"Number", Value(5)},       {"Text", Value("12abc")},  {"Yes", Value("YES")},
        {"No", Value("no")},        {"Real", Value(2.5)},      {"Dict", Value(Dictionary{{"a", Value(1)}})},
        {"List", Value(Array{Value(1)})}, {"Bytes", Value(Data{1, 2})},
    });
    // Numbers turn into text, but a dictionary has no text form and gives nullopt.
    EXPECT_EQ(defaults.stringForKey("Number"), "5");
    EXPECT_EQ(defaults.stringForKey("Text"), "12abc");
    EXPECT_EQ(defaults.stringForKey("Dict"), std::nullopt);
    // Leading digits count and the rest is ignored, so "12abc" gives 12; 2.5 is cut to 2, and a
    // missing key gives 0 instead of an error.
    EXPECT_EQ(defaults.integerForKey("Text"), 12);
    EXPECT_EQ(defaults.integerForKey("Real"), 2);
    EXPECT_EQ(defaults.integerForKey("Missing"), 0);
    EXPECT_DOUBLE_EQ(defaults.doubleForKey("Real"), 2.5);
    EXPECT_TRUE(defaults.boolForKey("Yes"));
    EXPECT_TRUE(defaults.boolForKey("Number"));
    EXPECT_FALSE(defaults.boolForKey("No"));
    // A value with no boolean meaning reads as false, even though the dictionary is not empty.
    EXPECT_FALSE(defaults.boolForKey("Dict"));
    EXPECT_EQ(defaults.dictionaryForKey("Dict")->size(), 1u);
    EXPECT_EQ(defaults.dictionaryForKey("List"), std::nullopt);
    EXPECT_EQ(defaults.arrayForKey("List")->size(), 1u);
    EXPECT_EQ(defaults.dataForKey("Bytes"), (Data{1, 2}));
    EXPECT_EQ(defaults.dataForKey("Text"), std::nullopt);
}

TEST(UserDefaults, WritesAPrivateXmlFileAndSeesChangesMadeByOthers)
{
    const auto domain = uniqueDomain("disk");
    UserDefaults writer(domain);
    writer.setInteger(-3, "Count");
    writer.setBool(true, "Flag");
    writer.setObject(Value(Date{1'600'000'000.0}), "When");

    struct stat st {};
    // No synchronize() comes before this: the setters must have written the file already.
    ASSERT_EQ(stat(fileOf(domain).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto bytes = AtomicFile::readFile(fileOf(domain));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 5), "<?xml");

    UserDefaults reader(domain);
    EXPECT_EQ(reader.integerForKey("Count"), -3);
    EXPECT_EQ(reader.objectForKey("When").date()->secondsSince1970, 1'600'000'000.0);

    // Another program replaces the file: the next read sees it without synchronize().
    ASSERT_TRUE(PropertyList::writeFile(fileOf(domain), Value(Dictionary{{"Count", Value(4)}})));
    EXPECT_EQ(reader.integerForKey("Count"), 4);
    // The new file replaces the whole domain, so a flag it does not name is gone and must not
    // survive in memory.
    EXPECT_FALSE(reader.boolForKey("Flag"));

    // A damaged file reads as empty and the next write replaces it.
    ASSERT_TRUE(AtomicFile::writeFile(fileOf(domain), std::string_view("<plist><dict><key>")));
    EXPECT_TRUE(reader.objectForKey("Count").isNull());
    reader.setInteger(1, "Count");
    EXPECT_EQ(PropertyList::readFile(fileOf(domain))->operator[]("Count"), Value(1));
    // Reading the damaged file leaves no failure behind once the write over it has succeeded.
    EXPECT_TRUE(reader.synchronize());
}

TEST(UserDefaults, PersistentDomainsByName)
{
    UserDefaults defaults(uniqueDomain("owner"));
    const auto shared = uniqueDomain("shared");
    // A domain that was never written gives nullopt, which callers can tell from an empty one.
    EXPECT_EQ(defaults.persistentDomainForName(shared), std::nullopt);

    ASSERT_TRUE(defaults.setPersistentDomain({{"OVLHelperNewsScreenCorner", Value(2)}}, shared));
    // The callback edits the stored dictionary in place, so keys it does not touch, here the
    // screen corner, are kept.
    ASSERT_TRUE(defaults.updatePersistentDomain(shared, [](Dictionary &values) {
        values["OVLHelperNewsDisabled2"] = Value(true);
    }));
    auto domain = defaults.persistentDomainForName(shared);
    ASSERT_TRUE(domain);
    EXPECT_EQ(*domain, (Dictionary{{"OVLHelperNewsScreenCorner", Value(2)}, {"OVLHelperNewsDisabled2", Value(true)}}));

    ASSERT_TRUE(defaults.removePersistentDomainForName(shared));
    EXPECT_EQ(defaults.persistentDomainForName(shared), std::nullopt);
    EXPECT_FALSE(fs::exists(fileOf(shared)));

    // Names are file names: nothing may point outside the preferences folder.
    for (const char *bad : {"", "../escape", "a/b", ".hidden"}) {
        auto result = defaults.setPersistentDomain({{"k", Value(1)}}, bad);
        ASSERT_FALSE(result) << bad;
        EXPECT_EQ(result.error().domain, UserDefaults::errorDomain);
        EXPECT_EQ(defaults.persistentDomainForName(bad), std::nullopt);
    }
    // The preferences folder lies directly in the config folder, so "../escape" with ".plist"
    // added would have landed here.
    EXPECT_FALSE(fs::exists(StandardFolders::configHome() / "escape.plist"));
    // One report covers the refused writes of the whole loop and clears them, which is why the
    // next call succeeds.
    EXPECT_FALSE(defaults.synchronize()); // the refused writes are reported
    EXPECT_TRUE(defaults.synchronize());

    // A value a property list cannot hold is refused, the rest of the domain kept.
    defaults.setInteger(1, "Kept");
    // setObject gives no result that is looked at here, so the refusal is seen in synchronize().
    // The null sits inside the array, so the value has to be checked in depth, and the refused
    // value must not be readable afterwards either.
    defaults.setObject(Value(Array{Value(1), Value()}), "Bad");
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_EQ(defaults.integerForKey("Kept"), 1);
    EXPECT_TRUE(defaults.objectForKey("Bad").isNull());
}

TEST(UserDefaults, PostsTheChangeOnTheChangingThreadOnlyForRealChanges)
{
    UserDefaults defaults(uniqueDomain("notify"));
    std::atomic<int> posts{0};
    std::thread::id postedOn;
    // The last argument limits the observer to posts sent by this object. It is declared after the
    // objects its callback refers to, so it is destroyed before them. The callback reads "Level"
    // while setInteger is still running, so the value must be in place, and readable, before the
    // notice goes out.
    ScopedObserver observer(NotificationCenter::defaultCenter(),
                            NotificationCenter::defaultCenter().addObserver(
                                UserDefaults::didChangeNotification,
                                [&](const Notification &n) {
                                    EXPECT_EQ(n.sender, &defaults);
                                    postedOn = std::this_thread::get_id();
                                    ++posts;
                                    // Observers may read the new value at once.
                                    EXPECT_EQ(defaults.integerForKey("Level"), 3);
                                },
                                &defaults));
    std::thread::id writerThread;
    // Joining at once makes the plain thread ids safe to compare below: the writer has finished
    // before they are read.
    std::thread([&] {
        writerThread = std::this_thread::get_id();
        defaults.setInteger(3, "Level");
    }).join();
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(postedOn, writerThread);

    // Setting the value it already has is no change, so the count stays at 1.
    defaults.setInteger(3, "Level");
    EXPECT_EQ(posts, 1);
    // This object uses the same domain and file, yet its post has a different sender and does not
    // reach the observer.
    UserDefaults other(defaults.domainName());
    other.setInteger(3, "Other"); // another object's change is its own
    EXPECT_EQ(posts, 1);
}

TEST(UserDefaults, StandardDefaultsUseTheBundleIdentifierUntilToldOtherwise)
{
    EXPECT_EQ(UserDefaults::standardDomainName(), ORVELLE_CLIENT_BUNDLE_ID);
    const auto domain = uniqueDomain("standard");
    UserDefaults::setStandardDomainName(domain);
    UserDefaults::standardUserDefaults().setBool(true, "Standard");
    EXPECT_EQ(UserDefaults::standardUserDefaults().domainName(), domain);
    EXPECT_TRUE(UserDefaults(domain).boolForKey("Standard"));
    // The name is shared by the whole process, so it is put back; otherwise later users of the
    // standard defaults would get the test domain.
    UserDefaults::setStandardDomainName(ORVELLE_CLIENT_BUNDLE_ID);
}

TEST(UserDefaults, ConcurrentWritersInTwoProcessesLoseNothing)
{
    const auto domain = uniqueDomain("race");
    constexpr int rounds = 40;
    auto work = [&domain](const std::string &who) {
        UserDefaults defaults(domain);
        UserDefaults second(domain); // a second object in the same process competes too
        for (int i = 0; i < rounds; ++i) {
            defaults.setInteger(i, who + "-" + std::to_string(i));
            (i % 2 ? second : defaults).updatePersistentDomain(domain, [](Dictionary &values) {
                // Reading, adding and writing must happen as one step across objects, threads and
                // processes: if two writers both read 5, both store 6 and one increment is lost. A
                // missing counter counts as 0, so the first update stores 1.
                values["Counter"] = Value(values["Counter"].integerValue() + 1);
            });
        }
    };
    // Make the folder first so that the child does not race to create it.
    ASSERT_TRUE(StandardFolders::createFolderTree(StandardFolders::preferencesFolder(), 0700));

    // The fork comes before the second thread is started, because a child gets a copy of only the
    // thread that forks, and locks held by others would stay locked in it.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        work("child");
        // _exit ends the child without exit handlers and keeps it from running on into the checks
        // below and the remaining tests.
        _exit(0);
    }
    std::thread thread(work, "thread");
    work("parent");
    thread.join();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Read only after the thread is joined and the child has ended, through a new object that has
    // nothing in memory from the race.
    auto values = UserDefaults(domain).persistentDomainForName(domain);
    ASSERT_TRUE(values);
    // Three workers with 40 rounds each make 120 increments. Each round also adds a key of its
    // own, so the domain ends with 120 keys and the counter, 121 in all; a lost write of either
    // kind changes a number.
    EXPECT_EQ((*values)["Counter"].integerValue(), 3 * rounds);
    EXPECT_EQ(values->size(), 1u + 3 * rounds);
}

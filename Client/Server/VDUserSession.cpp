/*
 * Remembers the last user who signed in and the last demo and purchased game played, keeps them in
 * an encrypted file and reports session metrics at a fixed interval. Loading builds the object,
 * fills it from the file and only then starts the login observer and the timer. A login of another
 * user clears the played games, restarts the timer and writes the file again; a game played writes
 * it as well. The three remembered values are guarded by a mutex, which is released before
 * anything is sent or archived. Game launches are reported by a free function that does not touch
 * the session.
 */
#include "Client/Server/VDUserSession.hpp"

#include "Client/Foundation/ContainerPassphrases.hpp"
#include "Client/Foundation/Encryption.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Server/VDIdentityFolders.hpp"
#include "Client/Server/VDUserManager.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Client/Server/VDXMLRPCVocabulary.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Storage/AtomicFile.hpp"
#include "Platform/Storage/PropertyList.hpp"

#include <atomic>

namespace {

struct Shared {
    VDUserSession::Configuration configuration;
    std::shared_ptr<VDUserSession> session;
};

Shared &shared()
{
    static Shared state;
    return state;
}

// Runs `fire` after the first delay, then again one interval after each run has returned, and
// gives back the function that cancels it. With a first delay of 0 and quick runs it fires at
// about 0, one interval, two intervals.
std::function<void()> mainLoopRepeating(double firstDelay, double interval, std::function<void()> fire)
{
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    // The function refers to itself through a weak pointer; a strong one would be a cycle and keep
    // it for good. Between runs the queued job holds it.
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [cancelled, interval, fire, weakTick = std::weak_ptr<std::function<void()>>(tick)] {
        if (*cancelled)
            return;
        fire();
        // A cancel during fire() still lets this job be queued; it finds the flag set and returns
        // without firing.
        if (auto next = weakTick.lock())
            Platform::MainQueue::after(interval, [next] { (*next)(); });
    };
    Platform::MainQueue::after(firstDelay, [tick] { (*tick)(); });
    // The first queued call holds the tick; cancelling makes every later call return.
    return [cancelled, tick]() mutable {
        *cancelled = true;
        tick.reset();
    };
}

std::string sessionPassphrase()
{
    return ContainerPassphrases::passphraseForKey(ContainerPassphrases::sessionKey);
}

Platform::Dictionary request(std::string_view method, Platform::Array params)
{
    return {{std::string(VDXMLRPCMethodKey), std::string(method)},
            {std::string(VDXMLRPCParamsKey), std::move(params)}};
}

} // namespace

VDXMLRPCSender VDDefaultXMLRPCSender()
{
    // The client is looked up at each send, so a sender can be made before the client is needed.
    return [](const Platform::Dictionary &request) {
        VDXMLRPCClient::sharedClient()->XMLRPCWithDictionary(request, nullptr, nullptr);
    };
}

// Fills in what the configuration leaves out, but starts nothing: start() needs weak_from_this(),
// which is empty until a shared pointer owns the object.
VDUserSession::VDUserSession(Configuration configuration) : configuration_(std::move(configuration))
{
    if (!configuration_.folder)
        configuration_.folder = &VDIdentityFolders::metricsDirectory;
    if (!configuration_.sessionGamesCount)
        configuration_.sessionGamesCount = [] { return std::pair<std::uint64_t, std::uint64_t>{0, 0}; };
    if (!configuration_.send)
        configuration_.send = VDDefaultXMLRPCSender();
    if (!configuration_.scheduler)
        configuration_.scheduler = &mainLoopRepeating;
}

VDUserSession::~VDUserSession()
{
    if (cancelTimer_)
        cancelTimer_();
}

std::shared_ptr<VDUserSession> VDUserSession::userSession()
{
    // Loaded on first use, with the configuration set by then.
    if (!shared().session)
        shared().session = load(shared().configuration);
    return shared().session;
}

void VDUserSession::configure(Configuration configuration)
{
    shared().configuration = std::move(configuration);
    // Only the shared reference goes; a session someone else still holds keeps running until it is
    // let go. The next userSession() loads anew.
    shared().session.reset();
}

std::shared_ptr<VDUserSession> VDUserSession::load(Configuration configuration)
{
    std::shared_ptr<VDUserSession> session(new VDUserSession(std::move(configuration)));
    const auto path = session->configuration_.folder() / VDUserSessionFileName;
    // A missing file or one that does not decrypt leaves a blank session without a log line;
    // decrypted content of the wrong form is logged.
    if (auto bytes = Platform::AtomicFile::readFile(path)) {
        if (auto payload = Encryption::decryptDataWithKey(*bytes, sessionPassphrase())) {
            auto archive = Platform::PropertyList::parse(*payload);
            if (!archive || !session->initWithCoder(*archive)) {
                VDLog(VDLogLevelError, "Failed to load userSession {}",
                      archive ? std::string("unexpected archive content")
                              : archive.error().localizedDescription());
                // The new object copies the configuration before reset() lets the old one go. The
                // old one was not started, so it has no timer or observer to undo.
                session.reset(new VDUserSession(session->configuration_));
            }
        }
    }
    session->start();
    return session;
}

void VDUserSession::start()
{
    // A strong pointer in the observer, which the session itself holds, would keep the session
    // from ever being destroyed.
    std::weak_ptr<VDUserSession> weak = weak_from_this();
    loginObserver_ = Platform::ScopedObserver(
        Platform::NotificationCenter::defaultCenter(),
        Platform::NotificationCenter::defaultCenter().addObserver(
            VDUserLoginNotification, [weak](const Platform::Notification &notification) {
                if (auto self = weak.lock())
                    self->onUserLogin(notification);
            }));
    scheduleRepeatingTimer();
}

std::optional<std::string> VDUserSession::lastUserID() const
{
    std::lock_guard lock(mutex_);
    return lastUserID_;
}

std::optional<std::string> VDUserSession::lastPlayedDemoPID() const
{
    std::lock_guard lock(mutex_);
    return lastPlayedDemoPID_;
}

std::optional<std::string> VDUserSession::lastPlayedPurchasePID() const
{
    std::lock_guard lock(mutex_);
    return lastPlayedPurchasePID_;
}

void VDUserSession::scheduleRepeatingTimer()
{
    // The running timer is cancelled first, so that a login does not leave two reporting side by
    // side.
    if (cancelTimer_)
        cancelTimer_();
    std::weak_ptr<VDUserSession> weak = weak_from_this();
    // The first delay is 0, so a report is due at once after loading and after a change of user,
    // not one interval later.
    cancelTimer_ = configuration_.scheduler(0, VDSessionMetricsInterval, [weak] {
        if (!weak.lock())
            return;
        // A configured scheduler may fire on another thread, so the report is moved to the main
        // one. The session can go away in between, hence the second look at the weak pointer.
        Platform::MainQueue::async([weak] {
            if (auto self = weak.lock())
                self->logMetrics();
        });
    });
}

void VDUserSession::logMetrics()
{
    const auto user = lastUserID();
    // Until someone has signed in there is nobody to report for. A sign-out is not observed here,
    // so reports go on for the last user.
    if (!user)
        return;
    const auto [games, demos] = configuration_.sessionGamesCount();
    const auto demo = lastPlayedDemoPID();
    // Numbers travel as text and a missing demo as "0": user "42" with 5 games, 2 demos and no
    // demo played sends "42", "5", "2" and five times "0".
    configuration_.send(
        request(VDXMLRPCMethodSessionMetrics, {*user, std::to_string(games), std::to_string(demos),
                                               demo.value_or("0"), "0", "0", "0", "0"}));
}

void VDUserSession::onUserLogin(const Platform::Notification &notification)
{
    // The pointer form of any_cast gives null for an object of another type instead of throwing;
    // such a login clears the user.
    const std::string *uid = std::any_cast<std::string>(&notification.object);
    {
        std::lock_guard lock(mutex_);
        // The stored user signing in again after a restart keeps the played games: "42" after "42"
        // changes nothing, "43" after "42" goes on and clears them.
        if (uid && lastUserID_ && *lastUserID_ == *uid)
            return;
        lastUserID_ = uid ? std::optional<std::string>(*uid) : std::nullopt;
        lastPlayedDemoPID_.reset();
        lastPlayedPurchasePID_.reset();
    }
    // The lock is released by now, as it must be: archive() takes it again through
    // encodeWithCoder().
    scheduleRepeatingTimer();
    archive();
}

void VDUserSession::setLastPlayed(const VDPlayedGame &game)
{
    {
        std::lock_guard lock(mutex_);
        // A demo that is ready counts as a demo even if the game is ready too. A local game counts
        // as a purchase only when it is linked; one that is not linked changes nothing and writes
        // no file.
        if (game.isDemoReady)
            lastPlayedDemoPID_ = game.productID;
        else if (game.isGameReady && !game.isStaticNoDownloadExternalServiceAppType &&
                 (!game.isTaggedWithLocal || game.isLinkedLocal))
            lastPlayedPurchasePID_ = game.productID;
        else
            return;
    }
    archive();
}

void VDUserSession::archive()
{
    auto archive = Platform::PropertyList::serialize(Platform::Value(encodeWithCoder()),
                                                     Platform::PropertyList::Format::Binary);
    if (!archive) {
        VDLog(VDLogLevelError, "Failed to save userSession {}", archive.error().localizedDescription());
        return;
    }
    if (auto container = Encryption::encryptDataWithKey(*archive, sessionPassphrase()))
        Platform::AtomicFile::writeFile(configuration_.folder() / VDUserSessionFileName, *container, 0600);
}

// A value not set is left out instead of written as empty text, so that initWithCoder() can tell
// the two apart.
Platform::Dictionary VDUserSession::encodeWithCoder() const
{
    std::lock_guard lock(mutex_);
    Platform::Dictionary archive;
    if (lastUserID_)
        archive["lastUserID"] = *lastUserID_;
    if (lastPlayedDemoPID_)
        archive["lastPlayedDemoPID"] = *lastPlayedDemoPID_;
    if (lastPlayedPurchasePID_)
        archive["lastPlayedPurchasePID"] = *lastPlayedPurchasePID_;
    return archive;
}

bool VDUserSession::initWithCoder(const Platform::Value &archive)
{
    const Platform::Dictionary *dictionary = archive.dictionary();
    if (!dictionary)
        return false;
    // Collected first and stored together at the end: an archive refused for its third key leaves
    // the members as they were.
    std::optional<std::string> values[3];
    const char *keys[3] = {"lastUserID", "lastPlayedDemoPID", "lastPlayedPurchasePID"};
    for (int i = 0; i < 3; ++i) {
        if (const Platform::Value *value = Platform::find(*dictionary, keys[i])) {
            if (!value->isString())
                return false;
            values[i] = *value->string();
        }
    }
    std::lock_guard lock(mutex_);
    lastUserID_ = values[0];
    lastPlayedDemoPID_ = values[1];
    lastPlayedPurchasePID_ = values[2];
    return true;
}

// Reports under the game's own product if it has one, else under the linked product with a last
// parameter of "1". Product "7" as a demo without a bundle sends "7", " ", "1", "0", "0". A game
// with neither product is not reported.
void VDReportGameLaunch(const VDPlayedGame &game, const VDXMLRPCSender &send)
{
    const std::string bundle = game.bundleID.empty() ? " " : game.bundleID;
    Platform::Array params;
    if (!game.productID.empty())
        params = {game.productID, bundle, game.isDemoReady ? "1" : "0", "0", "0"};
    else if (!game.localCloudLinkedProductID.empty())
        params = {game.localCloudLinkedProductID, bundle, "0", "0", "1"};
    else
        return;
    send(request(VDXMLRPCMethodGameLaunchReport, std::move(params)));
}

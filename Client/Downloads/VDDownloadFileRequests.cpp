// The network side of a download file: the file HEAD, the manifest HEAD and GET, the ranged
// chunk GETs, and the retry loop that runs each on the network queue.

#include "Client/Downloads/ChunkStore.hpp"
#include "Client/Downloads/DownloadErrors.hpp"
#include "Client/Downloads/DownloadURL.hpp"
#include "Client/Downloads/VDDownloadFile.hpp"
#include "Client/Downloads/VDDownloadTransport.hpp"
#include "Client/Foundation/Encryption.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/Veridane.hpp"
#include "Platform/Core/BlockOperation.hpp"
#include "Platform/Core/MainQueue.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fmt/format.h>
#include <future>
#include <limits>
#include <openssl/evp.h>
#include <string>
#include <string_view>
#include <thread>

namespace Downloads {

namespace {

constexpr int fileHeadTries = 5;
constexpr int md5HeadTries = 3;
constexpr int getTries = 5;
// How long a request keeps pace with a whole-file hash that does not move (seconds).
constexpr double feedPatience = 0.1;
// Progress within a chunk goes to the main thread at most this often.
constexpr std::chrono::milliseconds progressInterval{50};

bool is2xx(long status)
{
    return status >= 200 && status <= 299;
}

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

VDMD5Data::Digest chunkDigest(const std::string &body)
{
    Encryption::Digest digest;
    Encryption::calculateDigest(Encryption::bytesOf(body), digest);
    return digest;
}

// The whole length a 206 answer gives ("Content-Range: bytes 0-99/1234"); none when it gives
// none ("*") or cannot be read.
std::optional<Platform::HttpLength> rangeTotal(const Platform::HttpResponse &response)
{
    const auto range = response.headers.value("Content-Range");
    const auto slash = range ? range->rfind('/') : std::string::npos;
    if (slash == std::string::npos)
        return std::nullopt;
    return Platform::parseHttpLength(std::string_view(*range).substr(slash + 1));
}

// A length past what the engine counts in, in words.
std::string beyondRangeWords()
{
    return "more than " + std::to_string(std::numeric_limits<std::int64_t>::max());
}

} // namespace

std::shared_ptr<Platform::Operation> VDDownloadFile::retryOperation(RequestBlock block, std::string label,
                                                                    int tries, double pause)
{
    return std::make_shared<Platform::BlockOperation>([block = std::move(block), label = std::move(label),
                                                       tries, pause, cancelled = cancelled_,
                                                       taskCount = debugTaskCount_, trace = traceTitle_] {
        int attempt = 1;
        for (;;) {
            if (cancelled->load())
                return;
            if (attempt > 1) {
                VDLog(VDLogLevelInfo, "DLFile: Op {} sleeping for {} seconds {}", label, pause, trace);
                int steps = std::max(1, static_cast<int>(std::lround(pause * 10)));
                for (int i = 0; i < steps && !cancelled->load(); ++i)
                    std::this_thread::sleep_for(std::chrono::duration<double>(pause / steps));
                if (cancelled->load())
                    return;
            }
            Outcome outcome = block(attempt == tries);
            taskCount->fetch_add(1);
            // A 404 is definite: asking again cannot change it, and its handler took it as final.
            if (outcome.status == 404) {
                VDLog(VDLogLevelInfo, "DLFile: 404 encountered -- no retries {}", trace);
                return;
            }
            ++attempt;
            bool again = !is2xx(outcome.status) || outcome.retryMark || outcome.error;
            if (attempt > tries || !again)
                return;
        }
    });
}

VDDownloadFile::Outcome VDDownloadFile::onMain(std::function<Outcome()> handler)
{
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    Platform::MainQueue::async([promise, handler = std::move(handler)] { promise->set_value(handler()); });
    return future.get();
}

// File HEAD -------------------------------------------------------------------------------

void VDDownloadFile::tryToConnectToFile()
{
    // A name too long for the chunk files fails at every write; say so before any request.
    if (std::string name = DownloadURL(originatingURL_).lastPathComponent(); !ChunkStore::fitsLayout(name)) {
        VDLog(VDLogLevelError, "DLFile: file name of {} bytes is too long {}", name.size(), traceTitle_);
        failSoon(downloadError(VDDownloadFileDomain, VDDownloadErrorWrite));
        return;
    }
    std::weak_ptr<VDDownloadFile> self = weak_from_this();
    auto transport = environment_.transport;
    std::string url = originatingURL_;
    auto block = [self, transport, url, trace = traceTitle_](bool finalTry) -> Outcome {
        VDLog(VDLogLevelDebug, "DLFile: tryToConnectToFile {}", trace);
        auto result = std::make_shared<Platform::HttpResult>(transport->head(url));
        return onMain([self, result, finalTry] {
            auto file = self.lock();
            Outcome outcome{result->response.statusCode, result->error.has_value(), false};
            if (file)
                file->fileHeadAnswered(*result, finalTry);
            return outcome;
        });
    };
    auto operation = retryOperation(block, "HEAD", fileHeadTries, environment_.timings.retryPause);
    chunkTaskQueue_->addOperation(operation);
}

VDDownloadFile::Outcome VDDownloadFile::fileHeadAnswered(const Platform::HttpResult &result, bool finalTry)
{
    if (isCancelled())
        return {};
    const Platform::HttpResponse &response = result.response;
    if (VDDownloadTransport::failed(result)) {
        if (!finalTry && response.statusCode != 404)
            return {};
        Platform::Error error = result.error ? *result.error : VDDownloadTransport::statusError(response);
        if (response.statusCode == 404) {
            // Named for the alert only if it is a name the chunk store would take.
            if (std::string name = DownloadURL(originatingURL_).lastPathComponent();
                ChunkStore::isPlainName(name))
                fileName_ = name;
            error = downloadError(VDDownloadFileDomain, VDDownloadErrorFileMissing);
        }
        VDLog(VDLogLevelError, "DLFile: tryToConnectToFile failure->failure {}", traceTitle_);
        downloadFailedWithError(error);
        return {};
    }

    DownloadURL finalURL(response.url.empty() ? originatingURL_ : response.url);
    static const char *allowed[] = {"dmg", "zip", "cpio", "cpgz", "xml"};
    const std::string extension = finalURL.pathExtension();
    bool extensionAllowed =
        std::any_of(std::begin(allowed), std::end(allowed), [&](const char *e) { return extension == e; });
    if (!extensionAllowed || lowered(finalURL.text()).find(".php") != std::string::npos) {
        downloadFailedWithError(downloadError(VDDownloadFileDomain, VDDownloadErrorInvalidURL));
        return {};
    }
    statusCode_ = response.statusCode;
    redirectedURL_ = finalURL.text();
    // The name becomes a folder and files that are later deleted: nothing that leaves the
    // save folder or hides in it.
    std::string name = finalURL.lastPathComponent();
    if (!ChunkStore::isPlainName(name)) {
        downloadFailedWithError(downloadError(VDDownloadFileDomain, VDDownloadErrorInvalidURL));
        return {};
    }
    if (!ChunkStore::fitsLayout(name)) {
        downloadFailedWithError(downloadError(VDDownloadFileDomain, VDDownloadErrorWrite));
        return {};
    }
    fileName_ = name;
    // A size past what any count here holds cannot be planned, with a manifest or without
    // (which one this file has is not known yet).
    if (response.contentLengthBeyondRange()) {
        downloadFailedWithError(downloadError(
            VDDownloadFileDomain, VDDownloadErrorTooLarge,
            fmt::format("The server announces {} bytes for “{}”, more than any download can take.",
                        beyondRangeWords(), fileName_)));
        return {};
    }
    if (!holdChunkFolder())
        return {};

    std::int64_t size = response.expectedContentLength();
    if (extension == "xml" && size == -1) {
        auto encoding = response.headers.value("Content-Encoding");
        auto length = response.headers.value("Content-Length");
        if (encoding && lowered(*encoding) == "gzip" && length)
            size = Platform::Value(*length).integerValue(-1);
    }
    setBytesExpected(size);

    modificationDate_.reset();
    if (auto modified = response.lastModified(); modified && !modified->empty())
        modificationDate_ = Veridane::sharedURLModDateFormatter().dateFromString(*modified);

    if (is2xx(response.statusCode)) {
        tryToConnectToMD5();
    } else if (finalTry) {
        VDLog(VDLogLevelError, "DLFile: tryToConnectToFile success->failure {}", traceTitle_);
        downloadFailedWithError(downloadError(VDDownloadFileDomain, VDDownloadErrorConnectFailed));
    }
    return {};
}

// Manifest --------------------------------------------------------------------------------

void VDDownloadFile::tryToConnectToMD5()
{
    std::weak_ptr<VDDownloadFile> self = weak_from_this();
    auto transport = environment_.transport;
    std::string url = DownloadURL(redirectedURL_).appendingPathExtension("md5");
    auto block = [self, transport, url, trace = traceTitle_](bool finalTry) -> Outcome {
        VDLog(VDLogLevelDebug, "DLFile: tryToConnectToMD5 {}", trace);
        auto result = std::make_shared<Platform::HttpResult>(transport->head(url));
        return onMain([self, result, finalTry] {
            Outcome outcome{result->response.statusCode, result->error.has_value(), false};
            if (auto file = self.lock())
                file->md5HeadAnswered(*result, finalTry);
            return outcome;
        });
    };
    chunkTaskQueue_->addOperation(
        retryOperation(block, "HEAD", md5HeadTries, environment_.timings.retryPause));
}

VDDownloadFile::Outcome VDDownloadFile::md5HeadAnswered(const Platform::HttpResult &result, bool finalTry)
{
    if (isCancelled())
        return {};
    if (VDDownloadTransport::failed(result)) {
        if (finalTry || result.response.statusCode == 404) {
            VDLog(VDLogLevelError, "DLFile: tryToConnectToMD5 failure->startAllChunks no MD5 {}",
                  traceTitle_);
            startAllChunks();
        }
        return {};
    }
    md5StatusCode_ = result.response.statusCode;
    md5BytesExpected_ = result.response.contentLengthBeyondRange() ? std::numeric_limits<std::int64_t>::max()
                                                                   : result.response.expectedContentLength();
    if ((md5BytesExpected_ == 0 || md5BytesExpected_ == -1) && is2xx(md5StatusCode_))
        md5BytesExpected_ = static_cast<std::int64_t>(defaultChunkSize);
    if (md5BytesExpected_ > maximumManifestLength) {
        VDLog(VDLogLevelError, "DLFile: .md5 of {} bytes is too long, going on without it {}",
              md5BytesExpected_, traceTitle_);
        startAllChunks();
        return {};
    }
    if (is2xx(md5StatusCode_)) {
        tryToDownloadMD5();
    } else if (finalTry) {
        VDLog(VDLogLevelError, "DLFile: tryToConnectToMD5 success->startAllChunks no MD5 {}", traceTitle_);
        startAllChunks();
    }
    return {};
}

void VDDownloadFile::tryToDownloadMD5()
{
    VDLog(VDLogLevelInfo, "DLFile tryToDownloadMD5 {}", traceTitle_);
    GetParameters parameters{-1, 0, static_cast<std::uint64_t>(md5BytesExpected_), true};
    std::weak_ptr<VDDownloadFile> self = weak_from_this();
    auto block = [self, parameters](bool finalTry) -> Outcome {
        auto file = self.lock();
        return file ? file->downloadChunk(parameters, finalTry) : Outcome{0, true, false};
    };
    chunkTaskQueue_->addOperation(retryOperation(block, "-1", getTries, environment_.timings.retryPause));
}

// Ranged GET ------------------------------------------------------------------------------

VDDownloadFile::Outcome VDDownloadFile::downloadChunk(const GetParameters &parameters, bool finalTry)
{
    // Worker thread: only what was fixed before the requests began is read here.
    std::string url =
        parameters.number < 0 ? DownloadURL(redirectedURL_).appendingPathExtension("md5") : redirectedURL_;
    auto manifest = md5Data_;
    auto transport = environment_.transport;
    std::weak_ptr<VDDownloadFile> self = weak_from_this();
    auto cancelled = cancelled_;
    std::function<void(std::int64_t)> onProgress;
    if (parameters.number >= 0) {
        struct Posted {
            std::int64_t bytes = 0;
            std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now();
        };
        auto lastPosted = std::make_shared<Posted>();
        onProgress = [self, cancelled, lastPosted, number = parameters.number,
                      length = static_cast<std::int64_t>(parameters.length)](std::int64_t received) {
            // A main-thread hop per quarter MiB, and not more often than a progress bar can show,
            // is plenty; the end of the chunk always goes.
            const auto now = std::chrono::steady_clock::now();
            if (cancelled->load() || (received < length && (received - lastPosted->bytes < (256 << 10) ||
                                                            now - lastPosted->at < progressInterval)))
                return;
            *lastPosted = {received, now};
            Platform::MainQueue::async([self, number, received] {
                auto file = self.lock();
                if (!file || file->isCancelled() || static_cast<std::size_t>(number) >= file->chunks_.size())
                    return;
                auto &chunk = file->chunks_[number];
                file->bytesProgress_ -= std::min<std::uint64_t>(chunk->progress, file->bytesProgress_);
                chunk->progress = static_cast<std::uint32_t>(received);
                file->chunkUpdateProgress(received);
            });
        };
    }
    // A chunk far past the whole-file hash is asked for when the hash comes near it: the
    // hash is what the download waits for at the end, and it then takes the body from memory.
    if (parameters.feed)
        parameters.feed->waitForFeed(
            static_cast<std::uint64_t>(parameters.number),
            std::max<std::uint64_t>(4, VDRunningMD5::maximumHeldBytes /
                                           std::max<std::uint64_t>(parameters.length, 1)),
            feedPatience, [cancelled] { return cancelled->load(); });
    // Chunk bodies stay in memory until their writers have stored them; a request waits
    // for room in the budget, so memory stays bounded whatever the chunk size or the disk.
    auto room = std::make_shared<VDPendingBytes::Ticket>();
    if (parameters.number >= 0) {
        auto ticket = pendingBytes_->acquire(parameters.length, [cancelled] { return cancelled->load(); });
        if (!ticket)
            return Outcome{0, true, false};
        *room = std::move(*ticket);
    }
    // Manifests are capped; a chunk never needs more than its own range.
    std::uint64_t limit = parameters.length;
    std::string buffer = parameters.number >= 0 ? chunkBuffers_->take(parameters.length) : std::string();
    auto result = std::make_shared<Platform::HttpResult>(transport->getRange(
        url, parameters.first, parameters.length, limit, std::move(onProgress), std::move(buffer)));

    // A whole chunk is all the retry loop needs to know: it ends, and this thread goes on to
    // the next request while the answer is hashed and judged elsewhere. Anything else is
    // judged on the main thread first, which may ask for the request again.
    const Platform::HttpResponse &response = result->response;
    if (parameters.number >= 0 && !result->error && response.statusCode == 206 && !response.body.empty() &&
        static_cast<std::int64_t>(response.body.size()) == response.expectedContentLength()) {
        Outcome outcome{response.statusCode, false, false};
        checkAnswer(parameters, std::move(result), std::move(room), finalTry);
        return outcome;
    }
    std::optional<VDMD5Data::Digest> digest;
    if (manifest && parameters.number >= 0 && !result->error)
        digest = chunkDigest(response.body);
    return onMain([self, result, parameters, digest, finalTry, room]() mutable {
        Outcome outcome{result->response.statusCode, result->error.has_value(), false};
        if (auto file = self.lock())
            outcome = file->getAnswered(parameters, *result, digest, finalTry, std::move(*room));
        return outcome;
    });
}

void VDDownloadFile::checkAnswer(GetParameters parameters, std::shared_ptr<Platform::HttpResult> result,
                                 std::shared_ptr<VDPendingBytes::Ticket> room, bool finalTry)
{
    // Worker thread; the manifest was fixed before the requests began.
    std::weak_ptr<VDDownloadFile> self = weak_from_this();
    auto judge = [self, result, parameters, finalTry, room](std::optional<VDMD5Data::Digest> digest) {
        Platform::MainQueue::async([self, result, parameters, digest, finalTry, room] {
            if (auto file = self.lock())
                file->getAnswered(parameters, *result, digest, finalTry, std::move(*room));
        });
    };
    // The chunk's MD5 is taken beside the whole file's where it can be (see VDRunningMD5).
    chunkCheckQueue_->addOperation([manifest = md5Data_, feed = parameters.feed,
                                    number = static_cast<std::uint64_t>(parameters.number), result, judge] {
        if (!manifest)
            judge(std::nullopt);
        else if (feed && number < manifest->chunks().size())
            feed->checkChunk(number, result->response.body, manifest->chunks()[number],
                             [judge](const Encryption::Digest &digest) { judge(digest); });
        else
            judge(chunkDigest(result->response.body));
    });
}

VDDownloadFile::Outcome VDDownloadFile::getAnswered(const GetParameters &parameters,
                                                    Platform::HttpResult &result,
                                                    std::optional<VDMD5Data::Digest> digest, bool finalTry,
                                                    VDPendingBytes::Ticket room)
{
    Platform::HttpResponse &response = result.response;
    Outcome outcome{response.statusCode, result.error.has_value(), false};
    if (isCancelled())
        return outcome;
    if (VDDownloadTransport::failed(result)) {
        if (finalTry || response.statusCode == 404) {
            VDLog(VDLogLevelDebug, "DLFile: Chunk {} *** FAILURE *** {}", parameters.number, traceTitle_);
            Platform::Error error = result.error ? *result.error : VDDownloadTransport::statusError(response);
            handleChunk(nullptr, std::nullopt, &error);
        }
        return outcome;
    }
    const std::int64_t expected = response.expectedContentLength();
    const std::uint64_t received = response.body.size();
    // A whole-file answer to a chunk's range: the server ignores ranges, and every other
    // chunk would get the same. Only a file of one chunk can take it.
    if (response.statusCode == 200 && parameters.number >= 0 && chunksExpected_ > 1) {
        VDLog(VDLogLevelError, "DLFile: the server ignores Range (200 for chunk {}) {}", parameters.number,
              traceTitle_);
        Platform::Error error = downloadError(VDDownloadChunkDomain, VDDownloadErrorRangeUnsupported);
        handleChunk(nullptr, std::nullopt, &error);
        return outcome;
    }
    // Without a manifest the size is the HEAD's word, and the chunks are planned on it: an
    // answer that puts the file's end elsewhere would leave the join short (or long) of it at
    // every try. The download ends here, once, and says so.
    if (parameters.number >= 0 && !md5Data_ && response.statusCode == 206 &&
        static_cast<std::int64_t>(received) == expected) {
        const auto announced = static_cast<std::uint64_t>(bytesExpected());
        std::optional<Platform::HttpLength> actual = rangeTotal(response);
        if (!actual && parameters.isLast && parameters.first + received < announced)
            actual = Platform::HttpLength{static_cast<std::int64_t>(parameters.first + received)};
        if (actual && (actual->beyondRange || static_cast<std::uint64_t>(actual->bytes) != announced)) {
            const std::string size = actual->beyondRange ? beyondRangeWords() : std::to_string(actual->bytes);
            VDLog(VDLogLevelError, "DLFile: {} bytes announced, the answers hold {} {}", announced, size,
                  traceTitle_);
            downloadFailedWithError(downloadError(
                VDDownloadFileDomain, VDDownloadErrorSizeMismatch,
                fmt::format("The server announced {} bytes for “{}” but sends a file of {} bytes.", announced,
                            fileName_, size)));
            return outcome;
        }
    }
    bool complete = (received > 0 && static_cast<std::int64_t>(received) == expected) ||
                    (expected == -1 && received == defaultChunkSize) ||
                    (parameters.isLast && expected == -1 && received > 0);
    if (complete || finalTry) {
        std::shared_ptr<VDChunk> chunk;
        if (parameters.number < 0)
            chunk = std::make_shared<VDChunk>(-1);
        else if (static_cast<std::size_t>(parameters.number) < chunks_.size())
            chunk = chunks_[parameters.number];
        if (!chunk)
            return outcome;
        chunk->setDownloadedData(std::move(response.body), std::move(room));
        handleChunk(chunk, digest, nullptr);
    } else {
        outcome.retryMark = true;
    }
    return outcome;
}

void VDDownloadFile::startFileTaskQueue()
{
    VDLog(VDLogLevelInfo, "DLFile: startFileTaskQueue {}", traceTitle_);
    requestCursor_ = 0;
    queueRequests();
}

void VDDownloadFile::queueRequests()
{
    // A plan of many chunks costs the main thread no more at a time than a small one: each
    // request that ends lets the next waiting chunk's be queued, in file order.
    std::weak_ptr<VDDownloadFile> self = weak_from_this();
    while (queuedRequests_ < maximumQueuedRequests && requestCursor_ < chunksExpected_) {
        const std::uint64_t i = requestCursor_++;
        auto &chunk = chunks_[i];
        if (chunk->stage != VDChunkStageWaiting)
            continue;
        chunk->stage = VDChunkStageQueued;
        ++queuedRequests_;
        GetParameters parameters{static_cast<std::int32_t>(i), chunkSize_ * i,
                                 md5Data_ ? md5Data_->sizeOfChunk(i) : defaultChunkSize,
                                 i + 1 == chunksExpected_, runningMD5_};
        auto block = [self, parameters](bool finalTry) -> Outcome {
            auto file = self.lock();
            return file ? file->downloadChunk(parameters, finalTry) : Outcome{0, true, false};
        };
        auto operation = retryOperation(block, std::to_string(i), getTries, environment_.timings.retryPause);
        operation->setCompletionBlock([self, plan = planNumber_] {
            Platform::MainQueue::async([self, plan] {
                if (auto file = self.lock())
                    file->requestEnded(plan);
            });
        });
        chunkTaskQueue_->addOperation(operation);
    }
}

void VDDownloadFile::requestEnded(std::uint64_t plan)
{
    if (plan != planNumber_)
        return;
    if (queuedRequests_ > 0)
        --queuedRequests_;
    if (!isCancelled() && hasChunkPlan_)
        queueRequests();
}

} // namespace Downloads

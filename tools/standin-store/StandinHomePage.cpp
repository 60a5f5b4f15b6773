/*
 * Builds the answer to GET "/", which the store routes here from its constructor. The page is a
 * fixed text and no state is kept, so each call gives the same response. Its script looks for the
 * client's script handler first: in a plain browser the status line stays at "not found", and
 * "ping sent" means only that the message was posted, not that the client replied.
 */
#include "tools/standin-store/StandinHomePage.hpp"

namespace OrvelleStandin {

namespace {

// The store's pages post a JSON text (a string), not an object, to the bridge.
constexpr const char *kHomePage = R"HTML(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Orvelle Store</title>
<style>
  body { font-family: sans-serif; margin: 0; background: #f4f1ea; color: #222; }
  header { background: #2c4a6e; color: #fff; padding: 24px 40px; }
  header h1 { margin: 0; font-size: 32px; }
  main { padding: 24px 40px; }
  .game { display: inline-block; width: 200px; height: 120px; margin: 8px; background: #d9c9a3;
          border-radius: 8px; padding: 12px; box-sizing: border-box; }
  #bridge { margin-top: 24px; color: #555; }
</style>
</head>
<body>
<header><h1>Orvelle Store</h1></header>
<main>
  <p>The local stand-in store.</p>
  <div class="game">Game One</div><div class="game">Game Two</div><div class="game">Game Three</div>
  <p id="bridge">Client bridge: not found</p>
</main>
<script>
  (function () {
    var status = document.getElementById("bridge");
    var handlers = window.webkit && window.webkit.messageHandlers;
    if (handlers && handlers.macClientBridge) {
      handlers.macClientBridge.postMessage(JSON.stringify({ action: "ping" }));
      status.textContent = "Client bridge: ping sent";
    }
  })();
</script>
</body>
</html>
)HTML";

} // namespace

StandinResponse StandinHomePage::response()
{
    StandinResponse response = StandinResponse::html(kHomePage);
    response.headers.emplace_back("X-OVLCLIENT-RESULT", "1");
    // The header is listed although its value is empty, because listed headers go out even then:
    // the client sees a present, empty header rather than none.
    response.headers.emplace_back("X-OVLCLIENT-UID", "");
    response.headers.emplace_back("X-OVLCLIENT-SUBSCRIBER", "no");
    return response;
}

} // namespace OrvelleStandin

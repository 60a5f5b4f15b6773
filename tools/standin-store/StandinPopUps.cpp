/*
 * Builds a handful of HTML pages as strings and registers them as fixed GET pages on the store.
 * The pages share one frame, popUpPage(), which defines the script function bridge(), and one
 * button() helper whose scripts call bridge(), window.open or window.close. The empty page is
 * written out by itself, so it has neither the script nor the shared style. Page texts are built
 * once, in the constructor, and the destructor takes the routes away again.
 */
#include "tools/standin-store/StandinPopUps.hpp"

namespace OrvelleStandin {

namespace {

constexpr const char *kBridge = R"JS(
function bridge(message) {
  window.webkit.messageHandlers.macClientBridge.postMessage(JSON.stringify(message));
}
)JS";

// The page's own style follows the shared reset, so it can override it, and the script stands in
// the head, so bridge() exists before a button can be pressed. The texts are inserted as they are,
// without HTML escaping.
std::string popUpPage(const std::string &title, const std::string &style, const std::string &body)
{
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title +
           "</title><style>html,body{margin:0;padding:0;font-family:sans-serif;}" + style +
           "</style><script>" + kBridge + "</script></head><body>" + body + "</body></html>";
}

// The script is placed in an onclick attribute in single quotes, so it must use double quotes for
// its own strings: a single quote would end the attribute early.
std::string button(const std::string &id, const std::string &label, const std::string &script)
{
    return "<button id=\"" + id + "\" style=\"display:block;margin:8px;font-size:16px\" onclick='" + script +
           "'>" + label + "</button>";
}

std::string opener()
{
    return popUpPage(
        "Opener", "",
        "<h1>Cart</h1>" +
            button("open-cart", "Open cart (800 x 600)",
                   "window.open(\"/popups/cart/\", \"cart\", \"width=800,height=600\")") +
            button("open-cart-plain", "Open cart", "window.open(\"/popups/cart/\")") +
            button("open-known", "Open a page of known size", "window.open(\"/popups/known/\")") +
            button("open-empty", "Open an empty page", "window.open(\"/popups/empty/\")"));
}

std::string cart()
{
    // The size comes from the public constants, giving "#cart{width:640px;height:420px;...}", so
    // code that compares against the constants stays in step with the page.
    const std::string size = "#cart{width:" + std::to_string(StandinPopUps::cartWidth) +
                             "px;height:" + std::to_string(StandinPopUps::cartHeight) +
                             "px;background:#f4f1ea;overflow:hidden;}";
    return popUpPage(
        "Your Cart", size,
        "<div id=\"cart\"><h2 style=\"margin:8px\">Your cart: Main Road</h2>" +
            button("checkout", "Complete checkout",
                   "bridge({action:\"checkoutcomplete\",result:\"saved\",callback:\"\"})") +
            button("close", "Close", "bridge({action:\"closeJSSheetWindow\"})") +
            button("open-child", "Open the receipt", "window.open(\"/popups/known/\")") +
            button("open-child-again", "Open the terms", "window.open(\"/popups/closer/\")") +
            button("resize-zero", "Resize to 0 x 0", "bridge({action:\"resizeTo\",newWidth:0,newHeight:0})") +
            button("resize-huge", "Resize to 10001 x 300",
                   "bridge({action:\"resizeTo\",newWidth:10001,newHeight:300})") +
            "</div>");
}

std::string known()
{
    return popUpPage("Known Size",
                     "#known{width:" + std::to_string(StandinPopUps::knownWidth) +
                         "px;height:" + std::to_string(StandinPopUps::knownHeight) +
                         "px;background:#dfe9f3;overflow:hidden;}",
                     "<div id=\"known\"><h2 style=\"margin:8px\">Receipt</h2></div>");
}

std::string closer()
{
    return popUpPage("Terms", "",
                     "<h2>Terms</h2>" + button("close-window", "Close this window", "window.close()"));
}

} // namespace

StandinPopUps::StandinPopUps(StandinStore &store) : store_(store)
{
    store_.page("/popups/opener/", opener());
    store_.page("/popups/cart/", cart());
    store_.page("/popups/known/", known());
    store_.page("/popups/empty/",
                "<!doctype html><html><head><title>Empty</title></head><body></body></html>");
    store_.page("/popups/closer/", closer());
}

StandinPopUps::~StandinPopUps()
{
    // The names must match the pages added in the constructor. page() registers exact GET routes,
    // and unroute() finds a route only when method, path and match all agree.
    for (const char *name : {"opener", "cart", "known", "empty", "closer"})
        store_.unroute("GET", std::string("/popups/") + name + "/", PathMatch::Exact);
}

} // namespace OrvelleStandin

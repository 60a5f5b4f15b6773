/*
 * Checks how a web view's user agent string reacts to an application name and to a custom agent,
 * by comparing it with the agent the same view reported before the change.
 */
#include "Platform/Web/WebView.hpp"
#include "tests/support/WebKitEnvironment.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>

TEST(WebViewUserAgent, CustomAgentReplacesAndApplicationNameExtendsWebKitsOwn)
{
    OrvelleTest::prepareWebKitEnvironment();
    gtk_init();
    Platform::WebView view;
    const std::string own = view.userAgent();
    ASSERT_FALSE(own.empty());

    view.mySetApplicationNameForUserAgent("OrvelleTest");
    EXPECT_NE(view.userAgent().find("OrvelleTest"), std::string::npos);
    // The first word of the original agent, up to its first space, must still open the new one.
    // rfind with position 0 can match only at the start, so 0 means a prefix.
    EXPECT_EQ(view.userAgent().rfind(own.substr(0, own.find(' ')), 0), 0u);

    view.mySetCustomUserAgent("Custom/1.0");
    EXPECT_EQ(view.userAgent(), "Custom/1.0");
}

// An empty custom agent gives back the view's own agent, the one that carries the application
// name of its configuration, by either setter.
TEST(WebViewUserAgent, EmptyCustomAgentRestoresTheConfiguredAgent)
{
    OrvelleTest::prepareWebKitEnvironment();
    gtk_init();
    Platform::WebViewConfiguration configuration;
    configuration.applicationName = "OrvelleTest";
    configuration.applicationVersion = "1.0";
    Platform::WebView view(configuration);
    // Taken after the configuration is applied, so this is the agent the empty string must bring
    // back.
    const std::string own = view.userAgent();
    ASSERT_NE(own.find("OrvelleTest/1.0"), std::string::npos);

    view.mySetCustomUserAgent("Custom/1.0");
    ASSERT_EQ(view.userAgent(), "Custom/1.0");
    view.mySetCustomUserAgent("");
    EXPECT_EQ(view.userAgent(), own);

    view.setCustomUserAgent("Custom/2.0");
    view.setCustomUserAgent("");
    EXPECT_EQ(view.userAgent(), own);
}

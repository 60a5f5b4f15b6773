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
    EXPECT_EQ(view.userAgent().rfind(own.substr(0, own.find(' ')), 0), 0u);

    view.mySetCustomUserAgent("Custom/1.0");
    EXPECT_EQ(view.userAgent(), "Custom/1.0");
}

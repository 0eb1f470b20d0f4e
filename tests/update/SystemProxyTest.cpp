// The proxy variables of the environment, read as curl reads them.
#include "SystemProxy.h"

#include <gtest/gtest.h>

using namespace corvanel::update;

namespace {

QProcessEnvironment environment(std::initializer_list<std::pair<const char *, const char *>> variables)
{
    QProcessEnvironment result;
    for (const auto &[name, value] : variables)
        result.insert(QString::fromLatin1(name), QString::fromUtf8(value));
    return result;
}

ProxySettings proxy(ProxyKind type, const char *host, int port, bool remoteDns, const char *variable,
                    const char *user = "", const char *password = "")
{
    return {type,      QString::fromLatin1(host),    port, QString::fromUtf8(user), QString::fromUtf8(password),
            remoteDns, QString::fromLatin1(variable)};
}

} // namespace

TEST(SystemProxy, EachFormOfTheVariables)
{
    using K = ProxyKind;
    const struct
    {
        QProcessEnvironment environment;
        ProxySettings expected;
    } cases[] = {
        {environment({}), ProxySettings{}},
        {environment({{"http_proxy", "proxy.example:3128"}}),
         proxy(K::Http, "proxy.example", 3128, true, "http_proxy")},
        {environment({{"http_proxy", "http://u%40x:p%3As@Proxy.Example"}}),
         proxy(K::Http, "proxy.example", 1080, true, "http_proxy", "u@x", "p:s")},
        // Upper case counts too (see SystemProxy.cpp); lower case wins.
        {environment({{"HTTP_PROXY", "http://upper:8080"}}), proxy(K::Http, "upper", 8080, true, "HTTP_PROXY")},
        {environment({{"http_proxy", "http://lower:1"}, {"HTTP_PROXY", "http://upper:2"}}),
         proxy(K::Http, "lower", 1, true, "http_proxy")},
        {environment({{"http_proxy", ""}, {"all_proxy", "socks4://s:1081"}}),
         proxy(K::Socks4, "s", 1081, false, "all_proxy")},
        {environment({{"ALL_PROXY", "socks4a://u@s"}}), proxy(K::Socks4, "s", 1080, true, "ALL_PROXY", "u")},
        {environment({{"all_proxy", "socks5://user@s:1082"}}), proxy(K::Socks5, "s", 1082, false, "all_proxy", "user")},
        {environment({{"http_proxy", "SOCKS5H://u:p@[::1]:9"}, {"all_proxy", "http://other"}}),
         proxy(K::Socks5, "::1", 9, true, "http_proxy", "u", "p")},
        // no_proxy (then NO_PROXY) names the host: no proxy, whatever the proxy variable holds.
        {environment({{"http_proxy", "https://p"}, {"no_proxy", "update.example.com"}}), ProxySettings{}},
        {environment({{"all_proxy", "socks5://s"}, {"NO_PROXY", ".example.com"}}), ProxySettings{}},
        {environment({{"all_proxy", "socks5://s"}, {"no_proxy", "other.org"}, {"NO_PROXY", "*"}}),
         proxy(K::Socks5, "s", 1080, false, "all_proxy")},
    };
    for (const auto &c : cases) {
        const auto got = systemProxyFor(QStringLiteral("update.example.com"), c.environment);
        ASSERT_TRUE(got.has_value()) << qPrintable(got.error());
        EXPECT_EQ(*got, c.expected) << qPrintable(c.environment.toStringList().join(QLatin1Char(' ')));
    }
    for (const char *unusable : {"https://p:3128", "ftp://p", "http://:80", "http://p:0", "http://p:99999", "p:x"}) {
        const auto got = systemProxyFor(QStringLiteral("h"), environment({{"http_proxy", unusable}}));
        EXPECT_FALSE(got.has_value()) << unusable;
    }
}

TEST(SystemProxy, NoProxyEntries)
{
    const struct
    {
        const char *host;
        const char *noProxy;
        bool matches;
    } cases[] = {
        {"example.com", "example.com", true},
        {"www.example.com", "example.com", true},
        {"www.example.com", ".example.com", true},
        {"example.com", ".example.com", true},
        {"badexample.com", "example.com", false},
        {"example.com.org", "example.com", false},
        {"Host.Example.COM.", "EXAMPLE.com", true},
        {"anything", "*", true},
        {"b.org", "a.org, b.org:8080", true},
        {"b.org", "a.org c.org,,", false},
        {"10.1.2.3", "10.0.0.0/8", true},
        {"11.1.2.3", "10.0.0.0/8", false},
        {"127.0.0.1", "localhost", false},
        {"127.0.0.1", "127.0.0.1:8080", true},
        {"::1", "[::1]:80", true},
        {"example.com", "", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(noProxyMatches(QLatin1String(c.host), QLatin1String(c.noProxy)), c.matches)
            << c.host << " in " << c.noProxy;
}

#include <gtest/gtest.h>

#include "proxy_fixture.h"
#include "support/sweep.h"

namespace vexa::test {
namespace {

// --- IsLocalHost ---

struct LocalCase {
  const char* name;
  const char* url;
  int32_t expected;
};
void PrintTo(const LocalCase& tested, std::ostream* out) { *out << tested.url; }

class LocalHost : public ProxyTest, public testing::WithParamInterface<LocalCase> {
 protected:
  int32_t isLocal(const char* url) {
    return tableEntry<int32_t(const char*)>(networkList(), 3)(url);
  }
};

TEST_P(LocalHost, IsToldByItsName) {
  const ExactText url(GetParam().url);
  EXPECT_EQ(isLocal(url), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, LocalHost,
    testing::Values(LocalCase{"Name", "http://intranet/", 1},
                    LocalCase{"NameAlone", "http://intranet", 1},
                    LocalCase{"Port", "http://intranet:8080/", 1},
                    LocalCase{"UserInformation", "http://user:pass@intranet/", 1},
                    LocalCase{"DotInThePath", "http://intranet/a.b:c", 1},
                    LocalCase{"DotInTheQuery", "http://intranet?a.b", 1},
                    LocalCase{"AnyScheme", "ftp://localhost/", 1},
                    LocalCase{"Umlaut",
                              "http://b\xC3\xBC"
                              "cher/",
                              1},
                    LocalCase{"Domain", "http://a.example/", 0},
                    LocalCase{"Ipv4", "http://10.0.0.1/", 0}, LocalCase{"Ipv6", "http://[::1]/", 0},
                    LocalCase{"FinalDot", "http://intranet./", 0},
                    LocalCase{"NoScheme", "intranet", 0}, LocalCase{"NoHost", "http:///a", 0},
                    LocalCase{"Empty", "", 0}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(LocalHost, NoUrlIsNotLocal) { EXPECT_EQ(isLocal(nullptr), 0); }

TEST_F(LocalHost, WithoutMemoryNothingIsLocal) {
  sweepAllocations(spy, [this] { return isLocal("http://intranet/") == 1; });
}

// --- MatchesBypassList ---

struct BypassCase {
  const char* name;
  const char* url;
  const char16_t* list;
  int32_t expected;
};
void PrintTo(const BypassCase& tested, std::ostream* out) { *out << tested.name; }

class BypassList : public ProxyTest, public testing::WithParamInterface<BypassCase> {
 protected:
  int32_t matches(const char* url, const char16_t* entries) {
    return tableEntry<int32_t(const char*, const char16_t*)>(networkList(), 4)(url, entries);
  }
};

TEST_P(BypassList, MatchesWholeHosts) {
  const ExactText url(GetParam().url);
  const ExactWideText entries(GetParam().list);
  EXPECT_EQ(matches(url, entries), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, BypassList,
    testing::Values(BypassCase{"Host", "http://a.example/", u"a.example", 1},
                    BypassCase{"Second", "http://a.example/", u"b;a.example", 1},
                    BypassCase{"Last", "http://a.example/", u"b;c;a.example;", 1},
                    BypassCase{"PortDoesNotCount", "http://a.example:81/", u"a.example", 1},
                    BypassCase{"AnyRun", "http://a.b.example/", u"*.example", 1},
                    BypassCase{"AnEmptyRun", "http://example/", u"*example", 1},
                    BypassCase{"Everything", "http://a.example/", u"*", 1},
                    BypassCase{"RunInside", "http://10.1.2.3/", u"10.*.3", 1},
                    BypassCase{"OneUnit", "http://a1/", u"a?", 1},
                    BypassCase{"CaseDoesNotCount", "http://A.Example/", u"a.eXAMPLE", 1},
                    BypassCase{"Ipv6", "http://[::1]:80/", u"[::1]", 1},
                    BypassCase{"Umlaut",
                               "http://b\xC3\xBC"
                               "cher/",
                               u"b\u00FCcher", 1},
                    BypassCase{"EmptyEntriesBefore", "http://a/", u";;a", 1},
                    BypassCase{"AnotherHost", "http://a.example/", u"b.example", 0},
                    BypassCase{"PartAtTheEnd", "http://a.example/", u"example", 0},
                    BypassCase{"PartAtTheBeginning", "http://a.example/", u"a", 0},
                    BypassCase{"OneUnitIsNotTwo", "http://a12/", u"a?", 0},
                    BypassCase{"BlanksCount", "http://a/", u" a; a", 0},
                    BypassCase{"CommaIsNoSeparator", "http://a/", u"b,a", 0},
                    BypassCase{"LocalIsNoWord", "http://intranet/", u"<local>", 0},
                    BypassCase{"PortInTheEntry", "http://a:81/", u"a:81", 0},
                    BypassCase{"EmptyList", "http://a/", u"", 0},
                    BypassCase{"OnlySeparators", "http://a/", u";;", 0},
                    BypassCase{"NoScheme", "a.example", u"*", 0},
                    BypassCase{"EmptyUrl", "", u"*", 0}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(BypassList, NullMatchesNothing) {
  EXPECT_EQ(matches(nullptr, u"*"), 0);
  EXPECT_EQ(matches("http://a/", nullptr), 0);
  EXPECT_EQ(matches(nullptr, nullptr), 0);
}

TEST_F(BypassList, IsSearchedInItsOrderUpToTheFirstMatch) {
  static std::vector<std::u16string> patterns;
  patterns.clear();
  spy.wideStrings.WildcardMatch = [](const runtime::WideStringObject*, const char16_t* pattern) {
    patterns.emplace_back(pattern);
    return pattern[0] == u'b' ? 1 : 0;
  };
  EXPECT_EQ(matches("http://x/", u"a;b1;b2;c"), 1);
  EXPECT_EQ(patterns, (std::vector<std::u16string>{u"a", u"b1"}));
}

// Units that the string component moves, and bytes of the blocks that are asked for.
uint64_t moved;

TEST_F(BypassList, CostsAsMuchAsItIsLong) {
  static const auto allocate = spy.root.Allocate;
  static const auto split = spy.wideStrings.SplitFirst;
  spy.root.Allocate = [](uint64_t size) {
    moved += size;
    return allocate(size);
  };
  spy.wideStrings.SplitFirst = [](const runtime::WideStringObject* source,
                                  const char16_t* separator, runtime::WideStringObject* before,
                                  runtime::WideStringObject* rest) {
    moved += source->length * sizeof(char16_t);
    return split(source, separator, before, rest);
  };
  const auto cost = [this](size_t count) {
    std::u16string entries;
    for (size_t i = 0; i < count; ++i) {
      entries += u"b.example;";
    }
    moved = 0;
    EXPECT_EQ(matches("http://a.example/", entries.c_str()), 0);
    return moved;
  };
  const uint64_t small = cost(1'000);
  EXPECT_GE(small, 1'000u) << "the list is copied once";
  EXPECT_LE(cost(8'000), 9 * small);
}

TEST_F(BypassList, WithoutMemoryNothingMatches) {
  sweepAllocations(spy, [this] { return matches("http://a.example/", u"b;*.example") == 1; });
}

}  // namespace
}  // namespace vexa::test

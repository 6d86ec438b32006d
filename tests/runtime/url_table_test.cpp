#include <gtest/gtest.h>

#include "runtime/runtime_fixture.h"
#include "support/exact_bytes.h"

// SEC_URL_1
namespace vexa::test {
namespace {

struct UrlCase {
  const char16_t* url;
  const char16_t* scheme;  // null: refused
  const char16_t* host;
};

class UrlTableTest : public RuntimeTest {};

TEST_F(UrlTableTest, SplitGivesSchemeAndHost) {
  constexpr UrlCase kCases[] = {
      {u"http://a.example/x", u"http", u"a.example"},
      {u"HTTPS://A.Example:443/x", u"https", u"A.Example"},
      {u"http://intranet", u"http", u"intranet"},
      {u"http://intranet?x=http://b", u"http", u"intranet"},
      {u"http://intranet#x", u"http", u"intranet"},
      {u"ftp://user:pass@host:21/", u"ftp", u"host"},
      {u"ftp://a@b@host/", u"ftp", u"host"},
      {u"http://[::1]:80/", u"http", u"[::1]"},
      {u"http://[2001:db8::1]", u"http", u"[2001:db8::1]"},
      {u"http://host:/", u"http", u"host"},
      {u"http://host/user@other", u"http", u"host"},
      {u"@AZ[`az{://h", u"@az[`az{", u"h"},
      {u"", nullptr, nullptr},
      {u"host", nullptr, nullptr},
      {u"http:/host", nullptr, nullptr},
      {u"http://", nullptr, nullptr},
      {u"http:///path", nullptr, nullptr},
      {u"http://:80/", nullptr, nullptr},
      {u"http://user@/", nullptr, nullptr},
      {u"http://[::1/", nullptr, nullptr},
  };
  for (const UrlCase& test : kCases) {
    WideString scheme(u"old");
    WideString host(u"old");
    const ExactWideText url(test.url);
    const int32_t result = spy.url.Split(url, scheme.get(), host.get());
    EXPECT_EQ(result == kOk, test.scheme != nullptr) << testing::PrintToString(test.url);
    EXPECT_LE(result, 0);
    EXPECT_EQ(scheme.str(), test.scheme != nullptr ? test.scheme : u"");
    EXPECT_EQ(host.str(), test.host != nullptr ? test.host : u"");
  }
}

TEST_F(UrlTableTest, SplitLeavesBothEmptyWhenMemoryIsShort) {
  for (const uint64_t failing : {1u, 2u}) {
    WideString scheme(u"old");
    WideString host(u"old");
    spy.failAllocation(failing);
    EXPECT_EQ(spy.url.Split(u"http://a/", scheme.get(), host.get()), kOutOfMemory);
    EXPECT_EQ(scheme.str() + host.str(), u"");
  }
}

TEST_F(UrlTableTest, NullArgumentsAreRefused) {
  WideString out;
  EXPECT_EQ(spy.url.Split(nullptr, out.get(), out.get()), kNullPointer);
  EXPECT_EQ(spy.url.Split(u"http://a", nullptr, out.get()), kNullPointer);
  EXPECT_EQ(spy.url.Split(u"http://a", out.get(), nullptr), kNullPointer);
}

}  // namespace
}  // namespace vexa::test

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "runtime/runtime_fixture.h"
#include "support/exact_bytes.h"

namespace vexa::test {
namespace {

// --- SEC_URL_1 ---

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
  EXPECT_LT(spy.url.Split(nullptr, out.get(), out.get()), 0);
  EXPECT_LT(spy.url.Split(u"http://a", nullptr, out.get()), 0);
  EXPECT_LT(spy.url.Split(u"http://a", out.get(), nullptr), 0);
}

// --- SEC_TIME_1 ---

class TimeTableTest : public RuntimeTest {
 protected:
  // The count starts at 77, so that one left alone shows.
  uint64_t seconds(const char* text) {
    uint64_t count = 77;
    const ExactText exact(text);
    const int32_t result =
        spy.time.ToUnixSeconds(reinterpret_cast<const runtime::LibraryTime*>(exact.get()), &count);
    EXPECT_EQ(result == kOk, count != 77);
    EXPECT_LE(result, 0);
    return count;
  }
};

TEST_F(TimeTableTest, TextsGiveUnixSeconds) {
  EXPECT_EQ(seconds("19700101T000000"), 0u);
  EXPECT_EQ(seconds("19700101T000001"), 1u);
  EXPECT_EQ(seconds("20000229T123456"), 951827696u);
  EXPECT_EQ(seconds("20380119T031408"), 2147483648u);
  EXPECT_EQ(seconds("99991231T235959"), 253402300799u);
}

TEST_F(TimeTableTest, MalformedTextsLeaveTheCount) {
  for (const char* const text :
       {"", "1970", "19700101T00000", "19700101T0000000", "19700101 000000", "19700101T0000x0",
        "x9700101T000000", "19691231T235959", "20010229T000000", "20000230T000000",
        "20001301T000000", "20000001T000000", "20000100T000000", "20000101T240000",
        "20000101T006000", "20000101T000060", "-9700101T000000"}) {
    EXPECT_EQ(seconds(text), 77u) << text;
  }
}

TEST_F(TimeTableTest, NullLeavesTheCount) {
  uint64_t count = 77;
  EXPECT_LT(spy.time.ToUnixSeconds(nullptr, &count), 0);
  EXPECT_EQ(count, 77u);
  EXPECT_LT(spy.time.ToUnixSeconds(reinterpret_cast<const runtime::LibraryTime*>("19700101T000000"),
                                   nullptr),
            0);
}

// --- SEC_RANDOM_1 ---

class RandomTableTest : public RuntimeTest {};

TEST_F(RandomTableTest, DrawsDiffer) {
  std::set<std::string> draws;
  for (int i = 0; i < 4; ++i) {
    const ExactBytes out(std::string(16, '\0'));
    EXPECT_EQ(spy.random.GetBytes(2, out.size(), 0, out.data()), kOk);
    draws.emplace(reinterpret_cast<const char*>(out.data()), out.size());
  }
  EXPECT_EQ(draws.size(), 4u);
}

TEST_F(RandomTableTest, NothingIsAValidLength) {
  uint8_t byte = 9;
  EXPECT_EQ(spy.random.GetBytes(2, 0, 0, &byte), kOk);
  EXPECT_EQ(byte, 9);
  EXPECT_EQ(spy.random.GetBytes(2, 0, 0, nullptr), kOk);
}

TEST_F(RandomTableTest, OtherKindsAndNullAreRefused) {
  uint8_t byte = 9;
  EXPECT_LT(spy.random.GetBytes(1, 1, 0, &byte), 0);
  EXPECT_EQ(byte, 9);
  EXPECT_LT(spy.random.GetBytes(2, 1, 0, nullptr), 0);
}

}  // namespace
}  // namespace vexa::test

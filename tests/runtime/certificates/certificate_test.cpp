#include "runtime/crypto_fixture.h"
#include "runtime/samples.h"
#include "support/slot.h"
#include "support/sweep.h"

namespace vexa::test {
namespace {

class CertificateTest : public CryptoTest {
 protected:
  std::string base64(const std::string& bytes) {
    std::string out((bytes.size() / 48 + 1) * 66, '\0');
    uint64_t length = out.size();
    EXPECT_EQ(
        spy.encode.Base64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                reinterpret_cast<uint8_t*>(out.data()), &length, 0, 0, "\r\n"),
        kOk);
    out.resize(length);
    return out;
  }
};

TEST_F(CertificateTest, AllReadsAreThere) {
  const OwnedCertificate leaf = certificate(samples::kLeaf);
  const auto* const table = leaf->table;
  EXPECT_EQ(bytesOf(table->GetEncoding(leaf.get())), samples::kLeaf);
  EXPECT_STREQ(static_cast<const char*>(table->GetValueA(leaf.get())), "20200102T030405");
  EXPECT_STREQ(static_cast<const char*>(table->GetValueB(leaf.get())), "20600102T030405");
  EXPECT_EQ(toHex(table->GetKeyUsage(leaf.get()), 9), "010001000000000001");
  ASSERT_NE(table->GetBasicConstraints(leaf.get()), nullptr);
  EXPECT_EQ(table->GetBasicConstraints(leaf.get())->cA, 0);
  EXPECT_EQ(table->IsSelfSigned(leaf.get()), 0);
  ASSERT_NE(table->GetPublicKey(leaf.get()), nullptr);
  EXPECT_EQ(table->GetPublicKey(leaf.get())->bitLength % 8, 0u);
}

TEST_F(CertificateTest, ExtendedKeyUsageKeepsItsOrder) {
  const OwnedCertificate leaf = certificate(samples::kLeaf);
  const auto* const first = leaf->table->GetExtendedKeyUsage(leaf.get());
  Owned<runtime::ObjectId> client, mail;
  ASSERT_EQ(types.ObjectIdFromText("1.3.6.1.5.5.7.3.2", client.put()), kOk);
  ASSERT_EQ(types.ObjectIdFromText("1.3.6.1.5.5.7.3.4", mail.put()), kOk);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(types.ObjectIdCompare(first->identifier, client.get()), 0);
  ASSERT_NE(first->next, nullptr);
  EXPECT_EQ(types.ObjectIdCompare(first->next->identifier, mail.get()), 0);
  EXPECT_EQ(first->next->next, nullptr);
}

TEST_F(CertificateTest, AbsentExtensionsAreNull) {
  const OwnedCertificate plain = certificate(samples::kPlain);
  EXPECT_EQ(plain->table->GetKeyUsage(plain.get()), nullptr);
  EXPECT_EQ(plain->table->GetExtendedKeyUsage(plain.get()), nullptr);
  EXPECT_EQ(plain->table->GetBasicConstraints(plain.get()), nullptr);
}

TEST_F(CertificateTest, ARootIsACaAndSelfSigned) {
  const OwnedCertificate root = certificate(samples::kRoot);
  EXPECT_EQ(root->table->GetBasicConstraints(root.get())->cA, 1);
  EXPECT_EQ(toHex(root->table->GetKeyUsage(root.get()), 9), "000000000001010000");
  EXPECT_EQ(root->table->IsSelfSigned(root.get()), 1);
}

TEST_F(CertificateTest, EcdsaSignaturesAreChecked) {
  const OwnedCertificate curve = certificate(samples::kEc);
  EXPECT_EQ(curve->table->IsSelfSigned(curve.get()), 1);
}

// Same names, but the last byte of the signature is another one.
TEST_F(CertificateTest, AWrongSignatureIsNotSelfSigned) {
  for (const std::string_view sample : {samples::kRoot, samples::kEc}) {
    std::string der(sample);
    der.back() = static_cast<char>(der.back() ^ 1);
    OwnedCertificate damaged;
    ASSERT_EQ(decode(der, damaged.put()), kOk);
    EXPECT_EQ(damaged->table->IsSelfSigned(damaged.get()), 0);
  }
}

// Both places that name the algorithm turned into one that is not known.
TEST_F(CertificateTest, NamesDecideWhereTheAlgorithmIsNotKnown) {
  std::string der(samples::kRoot);
  const std::string known = fromHex("2a864886f70d01010b");
  for (size_t at = der.find(known); at != std::string::npos; at = der.find(known, at)) {
    der[at + known.size() - 1] = 0x7F;
  }
  OwnedCertificate unknown;
  ASSERT_EQ(decode(der, unknown.put()), kOk);
  EXPECT_EQ(unknown->table->IsSelfSigned(unknown.get()), 1);
}

TEST_F(CertificateTest, VersionsAfterTheThirdAreRefused) {
  std::string der(samples::kRoot);
  const size_t version = der.find(fromHex("a003020102"));
  ASSERT_NE(version, std::string::npos);
  for (const char number : {'\2', '\3', '\x7F'}) {
    der[version + 4] = number;
    OwnedCertificate read;
    EXPECT_EQ(decode(der, read.put()) == kOk, number == 2) << int{number};
  }
}

TEST_F(CertificateTest, TextIsReadLikeDer) {
  const std::string body = base64(std::string(samples::kRoot));
  const std::string lines =
      "-----BEGIN CERTIFICATE-----\r\n" + body + "-----END CERTIFICATE-----\r\n";
  const OwnedCertificate expected = certificate(samples::kRoot);
  for (const std::string& text : {body, lines, "Subject: CN=x\n" + lines, lines + lines,
                                  "-----BEGIN RSA PRIVATE KEY-----\nAAAA\n"
                                  "-----END RSA PRIVATE KEY-----\n" +
                                      lines}) {
    OwnedCertificate read;
    ASSERT_EQ(decode(text, read.put()), kOk) << text;
    EXPECT_EQ(types.CertificateCompare(read.get(), expected.get()), 0);
  }
}

TEST_F(CertificateTest, WhatIsNoCertificateIsRefused) {
  const std::string der(samples::kRoot);
  const std::string body = base64(der);
  for (const std::string& input :
       {std::string(), std::string("x"), der + '\0', "0" + der, body.substr(4),
        "-----BEGIN CERTIFICATE-----\n" + body, std::string("-----BEGIN CERTIFICATE-----"),
        std::string("-----BEGIN X-----\nAAAA\n-----END X-----\n"), base64(der + '\0')}) {
    runtime::Certificate* out = reinterpret_cast<runtime::Certificate*>(this);
    EXPECT_EQ(decode(input, &out), kFail) << input;
    EXPECT_EQ(out, nullptr);
  }
  runtime::Certificate* out = nullptr;
  EXPECT_EQ(types.CertificateDecode(nullptr, &out), kNullPointer);
}

// Were the end of the line looked for from each beginning, this would take hours.
TEST_F(CertificateTest, ManyBeginningsOnOneLineAreReadOnce) {
  constexpr std::string_view kBegin = "-----BEGIN ";
  std::string text;
  while (text.size() < 8 << 20) {
    text += kBegin;
  }
  OwnedCertificate read;
  EXPECT_EQ(decode(text, read.put()), kFail);
  const std::string body = base64(std::string(samples::kRoot));
  EXPECT_EQ(decode(text + "CERTIFICATE-----\n" + body + "-----END CERTIFICATE-----", read.put()),
            kOk);
}

TEST_F(CertificateTest, CertificatesAreEqualByEncoding) {
  const OwnedCertificate a = certificate(samples::kRoot);
  const OwnedCertificate b = certificate(samples::kRoot);
  const OwnedCertificate other = certificate(samples::kLeaf);
  EXPECT_EQ(types.CertificateCompare(a.get(), a.get()), 0);
  EXPECT_EQ(types.CertificateCompare(a.get(), b.get()), 0);
  EXPECT_NE(types.CertificateCompare(a.get(), other.get()), 0);
  EXPECT_NE(types.CertificateCompare(a.get(), nullptr), 0);
  EXPECT_NE(types.CertificateCompare(nullptr, nullptr), 0);
}

TEST_F(CertificateTest, ADuplicateIsOneMoreReference) {
  const OwnedCertificate root = certificate(samples::kRoot);
  void* copy = nullptr;
  ASSERT_EQ(call<int32_t>(root.get(), 4, &copy), kOk);
  EXPECT_EQ(copy, root.get());
  EXPECT_EQ(call<uint32_t>(copy, 1), 3u);
  EXPECT_EQ(call<uint32_t>(copy, 2), 2u);
  EXPECT_EQ(call<uint32_t>(copy, 2), 1u);
}

TEST_F(CertificateTest, EntriesWithoutMeaningSaySo) {
  const OwnedCertificate root = certificate(samples::kRoot);
  void* const none = nullptr;
  for (int n = 7; n < 64; ++n) {
    const bool hasMeaning = n == 8 || n == 9 || n == 11 || (n >= 13 && n <= 19) || n == 41 ||
                            n == 56 || n == 57 || n >= 60;
    if (hasMeaning) {
      continue;
    }
    EXPECT_EQ(call<int32_t>(root.get(), n, none, none, none), kNotImplemented) << n;
  }
}

TEST_F(CertificateTest, ACompleteCertificateCannotBeChanged) {
  const OwnedCertificate root = certificate(samples::kRoot);
  const uint8_t flags[9] = {1};
  EXPECT_EQ(root->table->SetKeyUsage(root.get(), flags, 1), kAccessDenied);
  EXPECT_EQ(velmora_certificate_set_subject(root.get(), "CN=x"), kAccessDenied);
  EXPECT_EQ(root->table->GetKeyUsage(root.get())[0], 0);
}

TEST_F(CertificateTest, AListReleasesItsCertificatesAndRecords) {
  auto* const second = static_cast<runtime::CertificateList*>(spy.root.Allocate(24));
  auto* const first = static_cast<runtime::CertificateList*>(spy.root.Allocate(24));
  ASSERT_EQ(decode(samples::kRoot, &second->certificate), kOk);
  first->next = second;  // the first holds none
  types.CertificateListRelease(first);
  types.CertificateListRelease(nullptr);
}

TEST_F(CertificateTest, EveryTruncationIsRefused) {
  const std::string der(samples::kLeaf);
  for (size_t length = 0; length < der.size(); ++length) {
    runtime::Certificate* out = nullptr;
    EXPECT_EQ(decode(std::string_view(der).substr(0, length), &out), kFail) << length;
    EXPECT_EQ(out, nullptr);
  }
}

// Every bit of each sample turned over: refused, or read from one end to the other.
TEST_F(CertificateTest, DamageIsRefusedOrRead) {
  for (const std::string_view sample : {samples::kLeaf, samples::kEc}) {
    const std::string der(sample);
    int read = 0;
    for (size_t bit = 0; bit < 8 * der.size(); ++bit) {
      std::string damaged = der;
      damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ (1 << (bit % 8)));
      OwnedCertificate out;
      if (decode(damaged, out.put()) < 0) {
        EXPECT_EQ(out.get(), nullptr);
        continue;
      }
      ++read;
      const auto* const table = out->table;
      text(table->GetIssuer(out.get()));
      text(table->GetSubject(out.get()));
      EXPECT_EQ(bytesOf(table->GetEncoding(out.get())), damaged);
      if (bit % 16 == 0) {
        table->IsSelfSigned(out.get());
      }
    }
    EXPECT_GT(read, 0);
  }
}

TEST_F(CertificateTest, EveryFailedAllocationIsSurvived) {
  const std::string der(samples::kLeaf);
  const std::string text = base64(der);
  for (const std::string& input : {der, text}) {
    const int swept = sweepAllocations(spy, [&] {
      OwnedCertificate out;
      const runtime::ByteBuffer buffer = bufferOf(input);
      const int32_t result = types.CertificateDecode(&buffer, out.put());
      EXPECT_TRUE(result == kOk || result == kOutOfMemory) << result;
      EXPECT_EQ(out.get() != nullptr, result == kOk);
      return result == kOk;
    });
    EXPECT_GT(swept, 10);
  }
}

}  // namespace
}  // namespace vexa::test

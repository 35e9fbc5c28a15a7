// The auto-configuration address of `proxy.set`.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>

#include "core/text.h"
#include "device/proxy_requests.h"

namespace Tarnvale::KioskService {
namespace {

using std::string_literals::operator""s;

std::string UrlOf(std::size_t bytes) {
  const std::string begin = "http://proxy.example/";
  return begin + std::string(bytes - begin.size(), 'p');
}

TEST(ParseProxyChangeAutomatic, AcceptsAddressesAsTheyStand) {
  const std::string rows[] = {
      "http://proxy.example/wpad.dat",
      "https://proxy.example/wpad.dat",
      "HTTP://Proxy.EXAMPLE/Wpad.DAT",
      "hTTpS://proxy",
      "http://proxy.example",
      "http://proxy.example?user=a@b:c",
      "http://proxy.example#at@all:99999",
      "http://proxy.example/a@b:c?d#e",
      "http://proxy.example:8080",
      "http://proxy.example:8080/wpad.dat",
      "http://proxy.example:1/",
      "http://proxy.example:65535?x",
      "http://proxy.example:",
      "http://proxy.example:/wpad.dat",
      "http://10.0.0.7/wpad.dat",
      "http://10.0.0.7:80#x",
      "http://[::1]",
      "http://[::1]/wpad.dat",
      "http://[2001:DB8::7]:8080/wpad.dat",
      "http://[::1]:",
      "http://[::1]:/x",
      "http://p/\"'`$(){}[]<>|\\^~!*;,%20",
      UrlOf(2048),
  };

  for (const std::string& row : rows)
    EXPECT_EQ(Parsed(Automatic(row)).pacUrl, row) << row;
}

TEST(ParseProxyChangeAutomatic, TakesSpaceFromBothEnds) {
  EXPECT_EQ(Parsed(Automatic(" \t\nhttp://proxy.example/A\r\n ")).pacUrl, "http://proxy.example/A");
  EXPECT_EQ(Parsed(Automatic(" " + UrlOf(2048) + " ")).pacUrl, UrlOf(2048));
}

TEST(ParseProxyChangeAutomatic, RefusesEveryOtherText) {
  const std::string rows[] = {
      "",
      "  ",
      UrlOf(2049),
      "ftp://proxy.example/",
      "file:///etc/passwd",
      "httpx://proxy.example/",
      "htt://proxy.example/",
      "://proxy.example/",
      ":",
      "proxy.example",
      "proxy.example:80",
      "/wpad.dat",
      "http:",
      "http:/",
      "http://",
      "http:///wpad.dat",
      "http://?x",
      "http://#x",
      "http:proxy.example",
      "http:/proxy.example",
      "http:\\\\proxy.example",
      "http//proxy.example:80",
      "http://user@proxy.example/",
      "http://user:secret@proxy.example/",
      "http://@proxy.example/",
      "http://proxy.example@/",
      "http://proxy.example:0/",
      "http://proxy.example:080/",
      "http://proxy.example:65536/",
      "http://proxy.example:8080x/",
      "http://proxy.example:80:80/",
      "http://:80/",
      "http://:/",
      "http://10.0.0.256/",
      "http://10.0.0/",
      "http://1/",
      "http://-proxy.example/",
      "http://proxy..example/",
      "http://proxy.example./",
      "http://proxy_1/",
      "http://pro%78y/",
      "http://proxy.example\\path",
      "http://[::1",
      "http://::1/",
      "http://[::1]x/",
      "http://[::1]80/",
      "http://[::1]:0/",
      "http://[::1]:65536/",
      "http://[proxy.example]/",
      "http://[10.0.0.7]/",
      "http://[]/",
      "http://[]:80/",
      "http://[fe80::1%25eth0]/",
      "http://x[::1]/",
      "http://proxy.example/a b",
      "http://proxy.example/a\nb",
      "http://proxy.example/a\tb",
      "http://proxy.example/\x7f",
      "http://proxy.example/\x1f",
      "http://proxy.example/\xC3\xBC",
      "http://proxy.example/\0"s,
      "http://" + std::string(64, 'a') + "/",
  };

  for (const std::string& row : rows)
    EXPECT_EQ(RefusedMember(Automatic(row)), "pacUrl") << row;
}

TEST(ParseProxyChangeAutomatic, RefusesEveryOtherKind) {
  for (const char* const kind : {"null", "true", "5", "[]", R"(["http://proxy.example/"])", "{}"})
    EXPECT_EQ(RefusedMember(Automatic(Value(kind))), "pacUrl") << kind;
  EXPECT_EQ(RefusedMember(Value(R"({"mode":"auto"})")), "pacUrl");
}

bool Raises(const std::string& pacUrl) {
  try {
    (void)RefusedMember(Automatic(pacUrl));
  } catch (const std::out_of_range&) {
    return true;
  }
  return false;
}

bool IsBareScheme(const std::string& pacUrl) {
  const std::string text = ToLower(Trim(pacUrl));
  return text == "http" || text == "https";
}

TEST(ParseProxyChangeAutomatic, RaisesForABareScheme) {
  for (const char* const scheme :
       {"http", "https", "HTTP", "HTTPS", "hTtP", "HttpS", " http", "https\n", "\t Http \r\n"}) {
    EXPECT_TRUE(Raises(scheme)) << scheme;
  }
}

TEST(ParseProxyChangeAutomatic, RaisesForNoTextThatIsOneByteFromABareScheme) {
  for (const std::string scheme : {"http", "https"}) {
    for (std::size_t place = 0; place <= scheme.size(); ++place) {
      for (int byte = 0; byte < 256; ++byte) {
        const std::string inserted = std::string(scheme).insert(place, 1, static_cast<char>(byte));
        ASSERT_EQ(Raises(inserted), IsBareScheme(inserted)) << inserted;
        if (place == scheme.size()) continue;
        std::string replaced = scheme;
        replaced[place] = static_cast<char>(byte);
        ASSERT_EQ(Raises(replaced), IsBareScheme(replaced)) << replaced;
      }
      const std::string cut = std::string(scheme).erase(std::min(place, scheme.size() - 1), 1);
      ASSERT_EQ(Raises(cut), IsBareScheme(cut)) << cut;
    }
  }
}

TEST(ParseProxyChangeAutomatic, RaisesForNothingElse) {
  const Texts parts = {"http", "https", "HTTP", ":", "/", "//", "[", "]", "::1", "@",
                       ".",    "?",     "#",    " ", "a", "80", "0", "-", "\0"s, "\xff"};
  std::mt19937 generator(5);

  for (int round = 0; round < 50'000; ++round) {
    std::string text;
    for (std::size_t part = 1 + generator() % 7; part > 0; --part)
      text += parts[generator() % parts.size()];
    ASSERT_EQ(Raises(text), IsBareScheme(text)) << text;
  }
}

}  // namespace
}  // namespace Tarnvale::KioskService

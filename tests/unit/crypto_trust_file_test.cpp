// The trust file and the identity key beside the program: a round trip, every kind of damaged
// or hostile file read as no pairings, a crash mid-write that leaves the old file readable,
// and the protected identity key made once and loaded after.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <fstream>
#include <string>
#include "crypto/identity_key.h"
#include "crypto/trust_file.h"
#include "crypto_bytes.h"
#include "ground/app_state.h"
#include "ground/text_copy.h"
#include "ground/whole_file.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Spill(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TrustedPeer Peer(uint8_t keyByte, const char* name, const char* address = "192.168.1.20") {
  TrustedPeer peer = {};
  memset(peer.identityKey, keyByte, sizeof peer.identityKey);
  CopyText(peer.name, sizeof peer.name, name);
  CopyText(peer.folder, sizeof peer.folder, name);
  CopyText(peer.address, sizeof peer.address, address);
  CopyText(peer.code, sizeof peer.code, "042917");
  return peer;
}

class TrustFile : public CryptoTest {
 protected:
  void SetUp() override {
    CryptoTest::SetUp();
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    path = std::string(folder) + "VOK$TRUST-" + std::to_string(GetCurrentProcessId()) + "-" +
           testing::UnitTest::GetInstance()->current_test_info()->name() + ".TXT";
    DeleteFileA(path.c_str());
    DeleteFileA((path + ".NEW").c_str());
    App.Language = LanguageEnglish;
  }
  void TearDown() override {
    DeleteFileA(path.c_str());
    DeleteFileA((path + ".NEW").c_str());
  }
  std::string path;
  TrustList list = {};
};

// A Japanese name and an IPv6 address with its scope survive the text form byte for byte.
TEST_F(TrustFile, RoundTripKeepsEveryField) {
  ASSERT_TRUE(TrustAdd(&list, Peer(0x11, "office-pc")));
  ASSERT_TRUE(TrustAdd(&list, Peer(0xA5, "\x93\xfa\x96\x7b PC", "fe80::1%12")));
  ASSERT_TRUE(TrustFileSave(path.c_str(), list));
  TrustList read = {};
  ASSERT_EQ(TrustFileLoad(path.c_str(), &read), TrustFileRead);
  ASSERT_EQ(read.count, 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ToHex(read.peers[i].identityKey, 32), ToHex(list.peers[i].identityKey, 32));
    EXPECT_STREQ(read.peers[i].name, list.peers[i].name);
    EXPECT_STREQ(read.peers[i].folder, list.peers[i].folder);
    EXPECT_STREQ(read.peers[i].address, list.peers[i].address);
    EXPECT_STREQ(read.peers[i].code, list.peers[i].code);
  }
  EXPECT_EQ(TrustFindByName(&read, "OFFICE-PC"), &read.peers[0]);
  uint8_t key[32];
  memset(key, 0xA5, sizeof key);
  EXPECT_EQ(TrustFindByKey(&read, key), &read.peers[1]);
  ASSERT_TRUE(TrustForget(&read, key));
  EXPECT_EQ(TrustFindByKey(&read, key), nullptr);
  EXPECT_EQ(read.count, 1);
  EXPECT_FALSE(TrustForget(&read, key));
}

// Pairing anew replaces the entry of the same key and the entry of the same name.
TEST_F(TrustFile, AddReplacesTheSameKeyAndTheSameName) {
  ASSERT_TRUE(TrustAdd(&list, Peer(1, "alpha")));
  ASSERT_TRUE(TrustAdd(&list, Peer(2, "beta")));
  ASSERT_TRUE(TrustAdd(&list, Peer(1, "alpha2")));
  ASSERT_TRUE(TrustAdd(&list, Peer(3, "BETA")));
  ASSERT_EQ(list.count, 2);
  EXPECT_STREQ(list.peers[0].name, "alpha2");
  EXPECT_EQ(list.peers[1].identityKey[0], 3);
  for (int i = list.count; i < TrustMostPeers; ++i)
    ASSERT_TRUE(TrustAdd(&list, Peer(static_cast<uint8_t>(10 + i), ("pc" + std::to_string(i)).c_str())));
  EXPECT_FALSE(TrustAdd(&list, Peer(200, "one too many")));
  TrustedPeer badCode = Peer(201, "x");
  CopyText(badCode.code, sizeof badCode.code, "12a456");
  EXPECT_FALSE(TrustAdd(&list, badCode));
}

// A name finds the PC whose name or folder Windows would take it for: letter case and
// trailing dots and blanks aside, since "PC." makes the folder "PC".
TEST_F(TrustFile, NamesAreFoundAsTheFoldersWindowsMakesOfThem) {
  TrustedPeer renamed = Peer(1, "now-called");
  CopyText(renamed.folder, sizeof renamed.folder, "Office");
  ASSERT_TRUE(TrustAdd(&list, renamed));
  const struct {
    const char* name;
    bool found;
  } cases[] = {{"now-called", true}, {"NOW-CALLED. ", true}, {"office", true}, {"Office..", true},
               {"Office .", true},   {"Offic", false},       {".Office", false}, {"Office-2", false}};
  for (const auto& c : cases) EXPECT_EQ(TrustFindByName(&list, c.name) != nullptr, c.found) << c.name;
}

std::string Line(const std::string& key, const std::string& code, const std::string& name,
                 const std::string& folder, const std::string& address) {
  return key + "\t" + code + "\t" + name + "\t" + folder + "\t" + address + "\r\n";
}

const std::string Key(64, 'a');
const std::string Head = "VOK trusted PCs 1\r\n";
const std::string Good = Line(Key, "123456", "pc", "pc", "10.0.0.2");

struct DamagedCase {
  const char* what;
  std::string bytes;
};

TEST_F(TrustFile, DamagedOrHostileFilesMeanNoPairings) {
  const DamagedCase cases[] = {
      {"empty", ""},
      {"another format", "VOK trusted PCs 2\r\n" + Good},
      {"cut in the last line", Head + Good.substr(0, 40)},
      {"cut before its line end", Head + Good.substr(0, Good.size() - 2)},
      {"a field missing", Head + Key + "\t123456\tpc\tpc\r\n"},
      {"a field too many", Head + Key + "\t123456\tpc\tpc\t10.0.0.2\textra\r\n"},
      {"a short key", Head + Line(Key.substr(2), "123456", "pc", "pc", "")},
      {"a key not hex", Head + Line(std::string(63, 'a') + "g", "123456", "pc", "pc", "")},
      {"a code of five digits", Head + Line(Key, "12345", "pc", "pc", "")},
      {"a code not digits", Head + Line(Key, "12345x", "pc", "pc", "")},
      {"an empty name", Head + Line(Key, "123456", "", "pc", "")},
      {"a name of 256 bytes", Head + Line(Key, "123456", std::string(256, 'n'), "pc", "")},
      {"a folder of 4,000 bytes", Head + Line(Key, "123456", "pc", std::string(4000, 'f'), "")},
      {"an address of 64 bytes", Head + Line(Key, "123456", "pc", "pc", std::string(64, '1'))},
      {"a control character", Head + Line(Key, "123456", "p\x01" "c", "pc", "")},
      {"a NUL inside a name", Head + Line(Key, "123456", std::string("p\0c", 3), "pc", "")},
      {"the same key twice", Head + Good + Line(Key, "654321", "other", "other", "")},
      {"the same name twice", Head + Good + Line(std::string(64, 'b'), "654321", "PC", "x", "")},
      {"larger than the limit", Head + std::string(TrustFileMostBytes, 'z')},
  };
  for (const DamagedCase& c : cases) {
    Spill(path, c.bytes);
    TrustList read = {};
    read.count = 5;
    EXPECT_EQ(TrustFileLoad(path.c_str(), &read), TrustFileCorrupt) << c.what;
    EXPECT_EQ(read.count, 0) << c.what;
  }
  std::string many = Head;
  for (int i = 0; i <= TrustMostPeers; ++i) {
    char key[65];
    snprintf(key, sizeof key, "%064x", i);
    many += Line(key, "123456", "pc" + std::to_string(i), "f", "");
  }
  Spill(path, many);
  EXPECT_EQ(TrustFileLoad(path.c_str(), &list), TrustFileCorrupt) << "more peers than the list holds";
  EXPECT_STREQ(TrustFileWarning(TrustFileCorrupt),
               "The list of trusted PCs is damaged: no PC is trusted.");
}

TEST_F(TrustFile, MissingAndUnreadableFiles) {
  EXPECT_EQ(TrustFileLoad(path.c_str(), &list), TrustFileMissing);
  EXPECT_EQ(TrustFileWarning(TrustFileMissing), nullptr);
  // A file held open by another program without sharing cannot be read.
  Spill(path, Head + Good);
  HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  list.count = 3;
  EXPECT_EQ(TrustFileLoad(path.c_str(), &list), TrustFileUnreadable);
  EXPECT_EQ(list.count, 0);
  CloseHandle(held);
  EXPECT_NE(TrustFileWarning(TrustFileUnreadable), nullptr);
  ASSERT_EQ(TrustFileLoad(path.c_str(), &list), TrustFileRead);
  EXPECT_EQ(list.count, 1);
}

// A crash between writing the new file and replacing the old one leaves the new file's
// remains beside the old: the old still reads, and the next save goes through.
TEST_F(TrustFile, CrashMidWriteKeepsTheOldFile) {
  ASSERT_TRUE(TrustAdd(&list, Peer(7, "kept")));
  ASSERT_TRUE(TrustFileSave(path.c_str(), list));
  Spill(path + ".NEW", Head + Good.substr(0, 30));
  TrustList read = {};
  ASSERT_EQ(TrustFileLoad(path.c_str(), &read), TrustFileRead);
  ASSERT_EQ(read.count, 1);
  EXPECT_STREQ(read.peers[0].name, "kept");
  ASSERT_TRUE(TrustAdd(&read, Peer(8, "added")));
  ASSERT_TRUE(TrustFileSave(path.c_str(), read));
  EXPECT_EQ(GetFileAttributesA((path + ".NEW").c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_EQ(TrustFileLoad(path.c_str(), &read), TrustFileRead);
  EXPECT_EQ(read.count, 2);
  // A save that cannot replace (the old file held without sharing) leaves it as it was.
  const std::string before = Slurp(path);
  HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(TrustForget(&read, read.peers[0].identityKey));
  EXPECT_FALSE(TrustFileSave(path.c_str(), read));
  CloseHandle(held);
  EXPECT_EQ(Slurp(path), before);
  ASSERT_EQ(TrustFileLoad(path.c_str(), &read), TrustFileRead);
  EXPECT_EQ(read.count, 2);
  EXPECT_EQ(GetFileAttributesA((path + ".NEW").c_str()), INVALID_FILE_ATTRIBUTES);
}

class IdentityKey : public TrustFile {};

TEST_F(IdentityKey, MadeOnceThenLoadedProtected) {
  Ed25519KeyPair made = {}, loaded = {};
  ASSERT_EQ(IdentityKeyLoadOrMake(path.c_str(), &made), IdentityKeyMade);
  ASSERT_EQ(IdentityKeyLoadOrMake(path.c_str(), &loaded), IdentityKeyLoaded);
  EXPECT_EQ(ToHex(loaded.seed, 32), ToHex(made.seed, 32));
  EXPECT_EQ(ToHex(loaded.publicKey, 32), ToHex(made.publicKey, 32));
  // The file never holds the private half in clear.
  const std::string stored = Slurp(path);
  EXPECT_EQ(stored.find(std::string(reinterpret_cast<char*>(made.seed), 32)), std::string::npos);
  EXPECT_EQ(stored.find(std::string(reinterpret_cast<char*>(made.seed), 8)), std::string::npos);
}

// A damaged file is not replaced by a new key (the peers that trust this one would be refused):
// it stays for the user to see, and no pair comes out of it.
TEST_F(IdentityKey, DamagedFileGivesNoKeyAndStays) {
  Ed25519KeyPair pair = {};
  ASSERT_EQ(IdentityKeyLoadOrMake(path.c_str(), &pair), IdentityKeyMade);
  std::string stored = Slurp(path);
  const std::string cases[] = {stored.substr(0, stored.size() / 2), "", std::string(5000, 'k'),
                               stored.substr(0, stored.size() - 1) + char(stored.back() ^ 1)};
  for (const std::string& bytes : cases) {
    Spill(path, bytes);
    Ed25519KeyPair read;
    memset(&read, 0x5A, sizeof read);
    EXPECT_EQ(IdentityKeyLoadOrMake(path.c_str(), &read), IdentityKeyUnreadable) << bytes.size();
    EXPECT_EQ(ToHex(read.seed, 32), std::string(64, '0'));
    EXPECT_EQ(Slurp(path), bytes);
  }
}

}  // namespace

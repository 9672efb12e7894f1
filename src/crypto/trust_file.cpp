// The trust file's text: a first line naming the format, then one line per peer, its fields
// separated by tabs (which no field may hold): identity key (64 hex digits), code, name,
// folder, address. Every field is measured against its size before it is copied, and any line
// that breaks a rule makes the whole file corrupt, so a damaged file never pairs anyone.
#include "crypto/trust_file.h"
#include "ground/app_state.h"
#include "ground/text_copy.h"
#include "ground/whole_file.h"
#include <windows.h>
#include <cstdio>
#include <cstring>

// Turns the list of paired PCs into text and back, and finds, adds and removes its entries.
// Loading checks the format line, then splits each further line into a peer that must pass the
// same validity check as in saving and adding. Removing shifts later entries down, so a pointer
// from a lookup holds only until the list next changes. Load and save each work in a static
// buffer, so neither may run on two threads at once.
static const char FormatLine[] = "VOK trusted PCs 1";
constexpr int FieldCount = 5;

static bool TextFieldValid(const char* text, size_t size, bool mayBeEmpty) {
  // strnlen gives size when there is no NUL, so an unterminated field fails the length test and is
  // not read past its end.
  size_t length = strnlen(text, size);
  if (length >= size || (length == 0 && !mayBeEmpty)) return false;
  // The cast lets bytes from 0x80 up pass where char is signed. Tab, CR and LF lie below 0x20, so
  // no valid field can break the line it is saved in.
  for (size_t i = 0; i < length; ++i)
    if (static_cast<unsigned char>(text[i]) < 0x20) return false;
  return true;
}

bool TrustedPeerValid(const TrustedPeer& peer) {
  if (strnlen(peer.code, sizeof peer.code) != TrustCodeDigits) return false;
  for (size_t i = 0; i < TrustCodeDigits; ++i)
    if (peer.code[i] < '0' || peer.code[i] > '9') return false;
  return TextFieldValid(peer.name, sizeof peer.name, false) &&
         TextFieldValid(peer.folder, sizeof peer.folder, false) &&
         TextFieldValid(peer.address, sizeof peer.address, true);
}

static int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

static bool KeyFromHex(const char* text, size_t length, uint8_t key[Ed25519PublicBytes]) {
  if (length != 2 * Ed25519PublicBytes) return false;
  for (size_t i = 0; i < Ed25519PublicBytes; ++i) {
    int high = HexValue(text[2 * i]), low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    // For example "3f" gives 3 * 16 + 15 = 63.
    key[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return true;
}

// Copies a field of `length` bytes into a text of `size`; false when it does not fit or holds
// a NUL, which would cut it short into another name.
static bool TakeField(const char* text, size_t length, char* out, size_t size) {
  if (length >= size || memchr(text, 0, length)) return false;
  memcpy(out, text, length);
  out[length] = 0;
  return true;
}

static bool ParseLine(const char* line, size_t length, TrustedPeer* peer) {
  const char* starts[FieldCount];
  size_t lengths[FieldCount];
  int field = 0;
  size_t from = 0;
  // Runs one step past the last byte, so that the end of the line closes the last field as a tab
  // would. A line ending in its fourth tab thus has an empty fifth field, a valid address.
  for (size_t i = 0; i <= length; ++i) {
    if (i < length && line[i] != '\t') continue;
    if (field == FieldCount) return false;
    starts[field] = line + from;
    lengths[field++] = i - from;
    from = i + 1;
  }
  *peer = {};
  // The count is tested first: with fewer fields the later starts and lengths were never set. A
  // code of five digits fits its buffer and is caught only by TrustedPeerValid.
  return field == FieldCount && KeyFromHex(starts[0], lengths[0], peer->identityKey) &&
         TakeField(starts[1], lengths[1], peer->code, sizeof peer->code) &&
         TakeField(starts[2], lengths[2], peer->name, sizeof peer->name) &&
         TakeField(starts[3], lengths[3], peer->folder, sizeof peer->folder) &&
         TakeField(starts[4], lengths[4], peer->address, sizeof peer->address) &&
         TrustedPeerValid(*peer);
}

static bool ParseText(const char* text, size_t length, TrustList* list) {
  size_t at = 0;
  bool first = true;
  while (at < length) {
    const char* end = static_cast<const char*>(memchr(text + at, '\n', length - at));
    if (!end) return false;   // a last line without its line end: the file was cut
    size_t lineLength = static_cast<size_t>(end - (text + at));
    // Lines may end in CR LF or in LF alone; a CR left in the address would fail as a control
    // character.
    if (lineLength > 0 && text[at + lineLength - 1] == '\r') --lineLength;
    if (first) {
      if (lineLength != strlen(FormatLine) || memcmp(text + at, FormatLine, lineLength)) return false;
      first = false;
    } else {
      TrustedPeer peer;
      // A 65th peer, a key already listed, or a name matching an earlier name or folder makes the
      // file corrupt.
      if (list->count == TrustMostPeers || !ParseLine(text + at, lineLength, &peer) ||
          TrustFindByKey(list, peer.identityKey) || TrustFindByName(list, peer.name))
        return false;
      list->peers[list->count++] = peer;
    }
    at += static_cast<size_t>(end - (text + at)) + 1;
  }
  // Empty text has no format line and is corrupt; the format line alone is a valid empty list.
  return !first;
}

const char* TrustFileBesideProgram() {
  static char path[MAX_PATH + 32];
  snprintf(path, sizeof path, "%s\\VOK$TRUST.TXT", App.ExecutableFolder);
  return path;
}

TrustFileOutcome TrustFileLoad(const char* path, TrustList* list) {
  static char text[TrustFileMostBytes];
  list->count = 0;
  size_t length = 0;
  WholeFileOutcome read = WholeFileRead(path, text, sizeof text, &length);
  if (read == WholeFileMissing) return TrustFileMissing;
  if (read == WholeFileUnreadable) return TrustFileUnreadable;
  if (read == WholeFileTooLarge || !ParseText(text, length, list)) {
    // ParseText may have added peers before it met the bad line.
    list->count = 0;
    return TrustFileCorrupt;
  }
  return TrustFileRead;
}

bool TrustFileSave(const char* path, const TrustList& list) {
  static char text[TrustFileMostBytes];
  size_t length = 0;
  int made = snprintf(text, sizeof text, "%s\r\n", FormatLine);
  if (made < 0) return false;
  length = static_cast<size_t>(made);
  for (int i = 0; i < list.count && i < TrustMostPeers; ++i) {
    const TrustedPeer& peer = list.peers[i];
    if (!TrustedPeerValid(peer)) return false;
    char key[2 * Ed25519PublicBytes + 1];
    // Each call writes two digits and a NUL, which the next call overwrites; the last NUL takes
    // the extra byte of key.
    for (size_t k = 0; k < Ed25519PublicBytes; ++k) snprintf(key + 2 * k, 3, "%02x", peer.identityKey[k]);
    made = snprintf(text + length, sizeof text - length, "%s\t%s\t%s\t%s\t%s\r\n", key, peer.code,
                    peer.name, peer.folder, peer.address);
    // snprintf returns the length the whole line needed, so a result not below the room left means
    // a cut line. A full list of valid peers takes at most 19 + 64 * 649 = 41555 bytes and fits.
    if (made < 0 || static_cast<size_t>(made) >= sizeof text - length) return false;
    length += static_cast<size_t>(made);
  }
  return WholeFileReplace(path, text, length);
}

const char* TrustFileWarning(TrustFileOutcome outcome) {
  if (outcome == TrustFileUnreadable)
    return Text("The list of trusted PCs could not be read: no PC is trusted.",
                "信頼するPCの一覧を読めません。信頼するPCはありません。");
  if (outcome == TrustFileCorrupt)
    return Text("The list of trusted PCs is damaged: no PC is trusted.",
                "信頼するPCの一覧が壊れています。信頼するPCはありません。");
  return nullptr;
}

TrustedPeer* TrustFindByKey(TrustList* list, const uint8_t key[Ed25519PublicBytes]) {
  for (int i = 0; i < list->count; ++i)
    if (!memcmp(list->peers[i].identityKey, key, Ed25519PublicBytes)) return &list->peers[i];
  return nullptr;
}

// Windows drops a name's trailing dots and blanks when it makes a folder: "PC." is "PC".
static size_t FolderNameLength(const char* name) {
  size_t length = strlen(name);
  while (length > 0 && (name[length - 1] == '.' || name[length - 1] == ' ')) --length;
  return length;
}

static bool SameFolderName(const char* a, const char* b) {
  size_t length = FolderNameLength(a);
  // "Office." and "OFFICE" both measure 6 and match; the explicit lengths keep the dropped tail
  // out of the comparison.
  return length == FolderNameLength(b) &&
         CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a, int(length), b, int(length)) == CSTR_EQUAL;
}

TrustedPeer* TrustFindByName(TrustList* list, const char* name) {
  for (int i = 0; i < list->count; ++i)
    if (SameFolderName(list->peers[i].name, name) || SameFolderName(list->peers[i].folder, name))
      return &list->peers[i];
  return nullptr;
}

static void RemoveAt(TrustList* list, int index) {
  for (int i = index; i + 1 < list->count; ++i) list->peers[i] = list->peers[i + 1];
  --list->count;
}

bool TrustForget(TrustList* list, const uint8_t key[Ed25519PublicBytes]) {
  TrustedPeer* peer = TrustFindByKey(list, key);
  if (!peer) return false;
  RemoveAt(list, static_cast<int>(peer - list->peers));
  return true;
}

bool TrustAdd(TrustList* list, const TrustedPeer& peer) {
  // Checked before anything is removed, so an invalid peer leaves the list as it was.
  if (!TrustedPeerValid(peer)) return false;
  TrustForget(list, peer.identityKey);
  if (TrustedPeer* sameName = TrustFindByName(list, peer.name))
    RemoveAt(list, static_cast<int>(sameName - list->peers));
  // The list can be full here only when neither removal found an entry, so this failure loses
  // none.
  if (list->count == TrustMostPeers) return false;
  list->peers[list->count++] = peer;
  return true;
}

// The texts of the socket error codes kept in an endpoint's lastError, in both languages, and
// the report of a failed socket call to the user.
#include <cstdio>
#include "ground/app_state.h"
#include "ground/log.h"
#include "net/socket_error_text.h"
#include "ui/counters.h"

// Turns numeric error codes into sentences and writes failures to the log. A front-to-back search
// of one constant table finds a code's English and Japanese wording, Text picks between the two,
// and a code without a row gets a formatted fallback. ReportSocketError sits on top: it swallows
// some codes, words others itself and passes the rest through SocketErrorText, counting an error
// whenever it has logged one.
struct ErrorTextRow {
  uint32_t code;
  const char* english;
  const char* japanese;
};

// The first matching row wins, so a second row for the same code would never be reached; the order
// has no other effect. Codes 7, 11001 and 40020 repeat ErrorOutOfMemory, ErrorNoAddress and
// ErrorWrongState as plain numbers, so a change to those constants needs the same change here.
static const ErrorTextRow ErrorTexts[] = {
    {7, "Out of memory.", "メモリが不足しています。"},
    {10004, "The operation was canceled.", "処理がキャンセルされました。"},
    {10013, "The requested address is a broadcast address, but flag is not set.",
     "要求されたアドレスはブロードキャストアドレスですが、フラグが設定されていません。"},
    {10035, "Socket is non-blocking and the specified operation will block.",
     "ソケットはブロック化処理を行いませんが、指定された処理はブロック化を行います。"},
    {10036, "A blocking Winsock operation in progress.", "ブロック化を行う Winsock 処理が進行中です。"},
    {10037, "The operation is completed. No blocking operation in progress.",
     "処理が完了しました。進行中のブロック化処理はありません。"},
    {10038, "The descriptor is not a socket.", "記述子がソケットではありません。"},
    {10040, "The datagram is too large to fit into the buffer and is truncated.",
     "データグラムが大きすぎてバッファ内に納まらず、切り詰められました。"},
    {10043, "The specified port is not supported.", "指定したポートがサポートされていません。"},
    {10048, "Address in use.", "アドレスが使用中です。"},
    {10049, "Address not available from the local machine.", "アドレスをローカルマシンから取得できません。"},
    {10050, "Network subsystem failed.", "ネットワークサブシステムが失敗しました。"},
    {10051, "The network cannot be reached from this host at this time.",
     "現時点ではこのホストからネットワークにアクセスできません。"},
    {10052, "Connection has timed out when SO_KEEPALIVE is set.",
     "SO_KEEPALIVE が設定されており、接続のタイムアウトが発生しました。"},
    {10053, "Connection is aborted due to timeout or other failure.",
     "タイムアウトその他の不具合で接続処理が中止されました。"},
    {10054, "The connection is reset by remote side.", "接続がリモート側のマシンからリセットされました。"},
    {10055, "No buffer space is available.", "使用できるバッファ領域がありません。"},
    {10056, "Socket is already connected.", "ソケットは既に接続されています。"},
    {10057, "Socket is not connected.", "ソケットは接続されていません。"},
    {10058, "Socket has been shut down.", "ソケットは終了しています。"},
    {10060, "Socket has timed out.", "ソケットがタイムアウトしました。"},
    {10061, "Connection is forcefully rejected.", "接続が強制的に拒絶されました。"},
    {10065, "No route to host.", "ホストへの経路がありません。"},
    {10093, "WinsockInit should be called first.", "まず WinsockInit を呼び出す必要があります。"},
    {11001, "Host not found.", "ホストが見つかりません。"},
    {11002, "Non-Authoritative answer: Host not found.", "非正式応答。ホストが見つかりません。"},
    {11003, "Non-recoverable errors.", "回復不能なエラーです。"},
    {11004, "Valid name, no data record of requested type.",
     "名前は有効ですが、要求された型のデータレコードがありません。"},
    {40020, "Invalid operation at current state.", "現在の状態では不正な操作です。"},
    // The trusted link's records (ErrorRecordFirst + RecordOutcome).
    {40101, "The encrypted link failed: a record was changed, forged, dropped, replayed or reordered.",
     "暗号化接続が失敗しました：レコードが改変、偽造、欠落、再送、または順序違いでした。"},
    {40102, "The encrypted link failed: a record longer than the limit.",
     "暗号化接続が失敗しました：上限より長いレコードです。"},
    {40103, "The encrypted link failed: a record without text.", "暗号化接続が失敗しました：本文のないレコードです。"},
    {40104, "The encrypted link failed: the connection ended inside a record.",
     "暗号化接続が失敗しました：レコードの途中で接続が切れました。"},
    {40105, "The encrypted link failed: too many records.", "暗号化接続が失敗しました：レコードが多すぎます。"},
    {40106, "The encrypted link failed: no room for a record.", "暗号化接続が失敗しました：レコードの領域がありません。"},
};

// The caller must not free the result. For a code without a row it points into a static buffer
// that the next such call overwrites, so a text that is kept longer has to be copied.
const char* SocketErrorText(uint32_t code) {
  for (const ErrorTextRow& row : ErrorTexts)
    if (row.code == code) return Text(row.english, row.japanese);
  static char unknown[256];
  // Both language variants need exactly one %u, since the code is the only argument. Code 10047
  // has no row and gives "Unknown Error: 10047" in English.
  snprintf(unknown, sizeof unknown, Text("Unknown Error: %u", "不明なエラー: %u"), code);
  return unknown;
}

void ReportSocketError(uint32_t code) {
  switch (code) {
    // These two return at once, so they reach neither the log nor CountError.
    case 10004:
    case 11002:
      return;
    // Worded here instead of from the table: editing the row for 10061 or 11001 does not change
    // what the log shows.
    case 10061:
      AppendLog(Text("Error: Unable to connect with remote host.", "エラー：ホストに接続できません。"));
      break;
    case 11001:
      AppendLog(Text("Error: Remote host was not found.", "エラー：ホストが見つかりません。"));
      break;
    default:
      AppendLog(FormatText("%s%s", Text("Error:", "エラー："), SocketErrorText(code)));
      break;
  }
  CountError();
}

// The trusted link (SECURE) on the command channel: the clear bytes of both sides kept as the
// transcript, the exchange of COMMIT, SHARE and OPEN, the switch of both channels to records,
// each side's PROOF with the decision whether the peer is trusted, and the pairing.
#pragma once
#include <cstdint>

// A new connection: what the last one kept goes; `connecting` is the side that connected.
void SecureLinkBegin(bool connecting);
// The connection ended: the pairing question goes and the link line is emptied.
void SecureLinkEnd();
// The peer's FEATURES named SECURE and so did this side's.
void SecureLinkAgreed();
// The peer's HELLO came: without the agreement the transcript is dropped; the side that
// connected sends its commitment.
void SecureLinkPeerHello();
// Bytes this side sent in clear, for the transcript.
void SecureLinkNoteSent(const char* bytes, uint32_t length);
// A line the dispatcher took (without its NUL): kept in the transcript while the peer is in
// clear. Answers whether the dispatcher handles it: the exchange's own lines are handled here,
// and while the exchange runs any other line after HELLO ends the connection.
enum SecureLineOutcome { SecureLineDispatch, SecureLineTaken, SecureLineRefused };
SecureLineOutcome SecureLinkTakeLine(const char* line, uint32_t length);
// True while this side may not send: after its SHARE, before it has the keys to seal with.
bool SecureLinkHoldsOutput();
// Files, chat and data may go: no link was agreed, or it is complete and the peer trusted.
bool SecureLinkReady();
// The DataChannel's socket is adopted or connected: its records start with its first byte.
void SecureLinkDataChannelUp();
// The user's answer to "Trust this PC?" (the pairing window's buttons).
void SecureLinkUserAnswered(bool trusts);
// On every tick: a key exchange, the pairing's lines or the question not over in time end
// the connection.
void SecureLinkTick();
// "Accept only trusted PCs": any peer that is not a trusted VOK is refused.
bool SecureLinkOnlyTrusted();
void SecureLinkOnlyTrustedSet(bool only);

// Starts libgcrypt once for the whole process, before any other crypto call: its version
// check, its secure memory for key material, and the mark that initialisation is finished.
#pragma once

// True when the library is ready (again true on later calls); false when the linked libgcrypt
// is older than the one the program was built against, and then no crypto call may be made.
bool CryptoStart();
// Whether CryptoStart succeeded: without it VOK does not offer the trusted link, and the rest
// of the program works as before.
bool CryptoReady();

// The PIPELINE extension between two VOKs: the size up to which a file's bytes follow its
// CREATE at once, before CREATE2, and which the receiver holds while it has no file open.
#pragma once
#include <cstdint>

constexpr uint64_t PipelineDataLimit = 1048576;

// With OVERLAP a file goes ahead of the current one before the receiver has handled the
// current file's CREATE: the bytes of both may come before their CREATE lines are read.
inline uint64_t HeldDataLimit(bool overlap) { return overlap ? 2 * PipelineDataLimit : PipelineDataLimit; }

// Whether a file of this size, sent whole by CREATE, has its bytes follow the CREATE at once.
inline bool GoesWithCreate(uint64_t size) { return size != 0 && size <= PipelineDataLimit; }

// CONFIRM (with PIPELINE): the CREATE of a file whose DIR was answered ahead goes as
// CREATENEW, which the receiver refuses with this code when a file of that name exists by
// the time it handles the line; the sender then asks its DIR again.
constexpr int StaleAnswerCode = 32;

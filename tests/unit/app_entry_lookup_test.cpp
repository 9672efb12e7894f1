// Looking one entry up by its path reports what FindFirstFileA on that path reports
// (attributes, size, times) for files and folders, and finds nothing where FindFirstFileA
// finds nothing: a missing entry, a trailing backslash, a drive's root. A wildcard names no
// entry, though FindFirstFileA would search with it.
#include "send_fixture.h"
#include "ground/entry_lookup.h"
#include <gtest/gtest.h>
#include <string>
#include <initializer_list>

class EntryLookup : public SendFixture {};

static bool SameTime(const FILETIME& a, const FILETIME& b) { return CompareFileTime(&a, &b) == 0; }

TEST_F(EntryLookup, ReportsWhatTheFolderSearchReportsAndFindsNothingWhereItFindsNothing) {
  MakeFolder("dir");
  MakeFile("dir\\plain.txt", 5000);
  MakeFile("dir\\hidden read-only.dat", 3, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
  MakeFile("dir\\empty", 0);
  for (const char* relative : {"dir\\plain.txt", "dir\\hidden read-only.dat", "dir\\empty", "dir"}) {
    SCOPED_TRACE(relative);
    std::string path = Path(relative);
    WIN32_FIND_DATAA searched, looked;
    HANDLE search = FindFirstFileA(path.c_str(), &searched);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);
    ASSERT_TRUE(LookUpEntry(path.c_str(), looked));
    EXPECT_EQ(looked.dwFileAttributes, searched.dwFileAttributes);
    EXPECT_EQ(looked.nFileSizeHigh, searched.nFileSizeHigh);
    EXPECT_EQ(looked.nFileSizeLow, searched.nFileSizeLow);
    EXPECT_TRUE(SameTime(looked.ftCreationTime, searched.ftCreationTime));
    EXPECT_TRUE(SameTime(looked.ftLastAccessTime, searched.ftLastAccessTime));
    EXPECT_TRUE(SameTime(looked.ftLastWriteTime, searched.ftLastWriteTime));
  }
  const std::string nothing[] = {Path("dir\\missing.txt"), Path("missing\\plain.txt"), Path("dir") + "\\",
                                 "C:\\", Path("dir\\plain*"), Path("dir\\plai?.txt"), ""};
  for (const std::string& path : nothing) {
    SCOPED_TRACE(path);
    WIN32_FIND_DATAA looked;
    EXPECT_FALSE(LookUpEntry(path.c_str(), looked));
  }
}

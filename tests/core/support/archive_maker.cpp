/*
 * Builds test archives through libarchive's writer and lists what a folder holds afterwards. The
 * small maker functions fill TTestMember values, and writeArchive turns a list of them into one
 * archive, in list order. writeFixtureArchive translates fixture members into the same values,
 * picks the format from the path's ending and hands them to writeArchive. Writer errors are
 * recorded as gtest expectations and also make the result false. The listings are sorted, because
 * directory iteration has no fixed order.
 */
#include "core/support/archive_maker.h"

#include "core/platform/utf8_locale.h"

#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace fs = std::filesystem;

namespace ferrant::test {
namespace {

// File falls to the default. Hardlink would too, but writeArchive handles hard links before it
// gets here.
unsigned fileType(TMemberType t) {
    switch (t) {
    case TMemberType::Folder: return AE_IFDIR;
    case TMemberType::Symlink: return AE_IFLNK;
    case TMemberType::Fifo: return AE_IFIFO;
    case TMemberType::CharDevice: return AE_IFCHR;
    default: return AE_IFREG;
    }
}

void setFormat(struct archive* a, TTestFormat format) {
    switch (format) {
    case TTestFormat::Zip: archive_write_set_format_zip(a); break;
    case TTestFormat::SevenZip: archive_write_set_format_7zip(a); break;
    case TTestFormat::Tar: archive_write_set_format_pax_restricted(a); break;
    case TTestFormat::TarGz:
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_gzip(a);
        break;
    }
}

} // namespace

TTestMember fileMember(std::string path, std::string data, unsigned perm, std::time_t mtime) {
    TTestMember m;
    m.path = std::move(path);
    m.data = std::move(data);
    m.perm = perm;
    m.mtime = mtime;
    return m;
}

TTestMember folderMember(std::string path, unsigned perm) {
    TTestMember m;
    m.path = std::move(path);
    m.type = TMemberType::Folder;
    m.perm = perm;
    return m;
}

TTestMember specialMember(std::string path, TMemberType type, std::string link) {
    TTestMember m;
    m.path = std::move(path);
    m.type = type;
    m.link = std::move(link);
    return m;
}

// libarchive wants a fixed order: format, filter and options first, then open, then header and
// data per member, then close and free.
bool writeArchive(const std::string& path, TTestFormat format, const std::vector<TTestMember>& members,
                  const std::string& passphrase) {
    // The writer converts names through the thread's locale; names here are UTF-8.
    platform::TUtf8LocaleScope utf8;
    struct archive* a = archive_write_new();
    setFormat(a, format);
    if (!passphrase.empty()) {
        archive_write_set_options(a, "zip:encryption=zipcrypt");
        archive_write_set_passphrase(a, passphrase.c_str());
    }
    bool ok = archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK;
    EXPECT_TRUE(ok) << path << ": " << archive_error_string(a);
    if (!ok) {
        // The handle is freed on this path too, after its error string has been read.
        archive_write_free(a);
        return false;
    }
    for (const TTestMember& m : members) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, m.path.c_str());
        archive_entry_set_mtime(e, m.mtime, 0);
        archive_entry_set_perm(e, m.perm);
        // A hard link is stored as a regular file entry of size 0 that names its target; the data
        // belong to the target's own member.
        if (m.type == TMemberType::Hardlink) {
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_hardlink(e, m.link.c_str());
            archive_entry_set_size(e, 0);
        } else {
            archive_entry_set_filetype(e, fileType(m.type));
            if (m.type == TMemberType::Symlink) archive_entry_set_symlink(e, m.link.c_str());
            if (m.type == TMemberType::CharDevice) archive_entry_set_rdev(e, 0x0103); // 1,3: /dev/null
            // The size goes into the header, so it must be known before any data are written;
            // members that are not files declare 0.
            archive_entry_set_size(e,
                                   m.type == TMemberType::File ? static_cast<la_int64_t>(m.data.size()) : 0);
        }
        // libarchive's failure codes lie below ARCHIVE_WARN, so a warning still counts as written.
        // The "&& ok" keeps an earlier failure, while the loop goes on to the remaining members.
        const int r = archive_write_header(a, e);
        EXPECT_GE(r, ARCHIVE_WARN) << m.path << ": " << archive_error_string(a);
        ok = r >= ARCHIVE_WARN && ok;
        if (m.type == TMemberType::File && !m.data.empty()) {
            const bool written =
                archive_write_data(a, m.data.data(), m.data.size()) == static_cast<la_ssize_t>(m.data.size());
            EXPECT_TRUE(written) << m.path;
            ok = written && ok;
        }
        archive_entry_free(e);
    }
    // Closing writes the end of the archive, so an error can still appear here; it comes before
    // the free, which would take the error string away.
    const bool closed = archive_write_close(a) == ARCHIVE_OK;
    EXPECT_TRUE(closed) << archive_error_string(a);
    archive_write_free(a);
    return closed && ok;
}

bool writeFixtureArchive(const std::string& path, const std::vector<TFixtureMember>& members) {
    const auto endsWith = [&path](std::string_view tail) {
        // The length test comes first: for the path "a" and the tail ".tar", 1 - 4 would wrap
        // round and compare would throw.
        return path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
    };
    const TTestFormat format = endsWith(".7z")    ? TTestFormat::SevenZip
                               : endsWith(".tar") ? TTestFormat::Tar
                               : endsWith(".tgz") ? TTestFormat::TarGz
                                                  : TTestFormat::Zip;
    std::vector<TTestMember> written;
    for (const TFixtureMember& m : members) {
        const std::time_t mtime = m.mtime != 0 ? m.mtime : 1700000000;
        if (!m.path.empty() && m.path.back() == '/')
            written.push_back(folderMember(m.path, 0755));
        else
            written.push_back(fileMember(m.path, m.content, 0644, mtime));
        // folderMember takes no time, so the chosen one is set here for folders as well.
        written.back().mtime = mtime;
    }
    return writeArchive(path, format, written);
}

std::vector<std::string> folderNames(const std::string& folder) {
    std::vector<std::string> names;
    // With an error code, a folder that cannot be opened gives an end iterator instead of an
    // exception, hence an empty list.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> treeNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::string rel = fs::relative(it->path(), folder).string();
        // is_directory follows links, so the second test keeps the slash off a link to a folder.
        if (it->is_directory(ec) && !it->is_symlink(ec)) rel += "/";
        names.push_back(rel);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace ferrant::test

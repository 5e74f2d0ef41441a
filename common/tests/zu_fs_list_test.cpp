/*
 * Tests how zu_utils::parse_mount_output sorts lines of mount output into the local, special and
 * network lists of fs_desc_t. It then checks get_fs_list and fs_info against the running system.
 */
#include "common/zu_fs_list.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct mount_case {
  const char* name;
  const char* line;
  const char* list;  // "local", "special", "network" or "none"
  zu_utils::fs_desc_t fs;
};

// Maps a row's list name to that list; "none" gives nullptr, meaning the line must yield no entry.
const std::vector<zu_utils::fs_desc_t>* list_of(const zu_utils::fs_list_t& all, const std::string& name) {
  if (name == "local") return &all.local;
  if (name == "special") return &all.special;
  if (name == "network") return &all.network;
  return nullptr;
}

TEST(ParseMountOutput, SortsEachLineIntoItsList) {
  // A colon in the device, or type cifs, makes a network entry even on a /dev path or with type
  // tmpfs. Types such as proc, tmpfs and autofs make a special entry. A line without the
  // parenthesised options yields nothing.
  const mount_case cases[] = {
      {"RootPartition",
       "/dev/sda1 on / type ext4 (rw,relatime,errors=remount-ro)",
       "local",
       {"/dev/sda1", "ext4", "/"}},
      {"ProcByTypeAndDevice", "proc on /proc type proc (rw,nosuid,nodev,noexec)", "special", {"proc", "proc", "/proc"}},
      {"Tmpfs", "tmpfs on /run type tmpfs (rw,nosuid,size=10%)", "special", {"tmpfs", "tmpfs", "/run"}},
      {"SpecialTypeOnDevicePath", "/dev/sdz on /auto type autofs (rw)", "special", {"/dev/sdz", "autofs", "/auto"}},
      {"ColonInDeviceWinsOverType",
       "server:/export on /mnt/nfs type tmpfs (rw)",
       "network",
       {"server:/export", "tmpfs", "/mnt/nfs"}},
      {"CifsOnSlashDevice", "/dev/share on /mnt/win type cifs (rw)", "network", {"/dev/share", "cifs", "/mnt/win"}},
      {"Cdrom",
       "/dev/sr0 on /media/cdrom0 type iso9660 (ro,nosuid,nodev)",
       "local",
       {"/dev/sr0", "iso9660", "/media/cdrom0"}},
      {"MountPointWithBlanks",
       "/dev/sdb1 on /media/My Disk on usb type vfat (rw)",
       "local",
       {"/dev/sdb1 on /media/My Disk", "vfat", "usb"}},
      {"Malformed", "this is not a mount line", "none", {}},
      {"NoOptions", "/dev/sda2 on /home type ext4", "none", {}},
  };
  // With blanks, the mount point is taken after the last " on ", so the device keeps "/dev/sdb1 on
  // /media/My Disk" and the mount point is "usb".
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    zu_utils::fs_list_t all = zu_utils::parse_mount_output(std::string(row.line) + "\n");
    std::size_t total = all.local.size() + all.special.size() + all.network.size();
    const auto* list = list_of(all, row.list);
    if (list == nullptr) {
      EXPECT_EQ(total, 0u);
      continue;
    }
    // The line must land in exactly one list, and in the named one.
    ASSERT_EQ(total, 1u);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].device, row.fs.device);
    EXPECT_EQ((*list)[0].type, row.fs.type);
    EXPECT_EQ((*list)[0].mount_point, row.fs.mount_point);
  }
}

TEST(ParseMountOutput, KeepsLineOrderAndSkipsEmptyLines) {
  // Leading and middle empty lines are skipped, and the last line is parsed though it has no
  // newline.
  zu_utils::fs_list_t all = zu_utils::parse_mount_output(
      "\n/dev/sda1 on / type ext4 (rw)\n\nsysfs on /sys type sysfs (rw)\n/dev/sda2 on /home type xfs (rw)");
  ASSERT_EQ(all.local.size(), 2u);
  EXPECT_EQ(all.local[0].mount_point, "/");
  EXPECT_EQ(all.local[1].mount_point, "/home");
  ASSERT_EQ(all.special.size(), 1u);
  EXPECT_EQ(all.special[0].type, "sysfs");
}

TEST(ParseMountOutput, SurvivesAHugeLine) {
  // A 1 MiB line ending in " on " yields no entry and must not stop the next line from being
  // parsed.
  std::string huge(1 << 20, 'x');
  huge += " on ";
  zu_utils::fs_list_t all = zu_utils::parse_mount_output(huge + "\n/dev/sda1 on / type ext4 (rw)\n");
  ASSERT_EQ(all.local.size(), 1u);
}

TEST(GetFsList, FindsTheRootFileSystem) {
  zu_utils::fs_list_t all = zu_utils::get_fs_list();
  bool root = false;
  for (const auto* list : {&all.local, &all.special, &all.network}) {
    for (const auto& fs : *list) root = root || fs.mount_point == "/";
  }
  EXPECT_TRUE(root);
}

TEST(FsInfo, GivesFiguresOrZeros) {
  // fs_info gives size figures for a mounted path and all zeros for a path that does not exist. It
  // throws std::logic_error for nullptr.
  zu_utils::fs_info_t root = zu_utils::fs_info("/");
  EXPECT_GT(root.total, 0);
  EXPECT_LE(root.used, root.total);
  EXPECT_LE(root.available, root.total);

  zu_utils::fs_info_t missing = zu_utils::fs_info("/no/such/path");
  EXPECT_EQ(missing.total, 0);
  EXPECT_EQ(missing.available, 0);
  EXPECT_EQ(missing.used, 0);

  EXPECT_THROW(zu_utils::fs_info(nullptr), std::logic_error);
}

}  // namespace

// End to end through the test build of the checker (same sources, test key).
#include "listcheck/checkvxl.h"
#include "listcheck/vxconst.h"

#include "listcheck/tests/test_util.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include <string>
#include <vector>

using listcheck_test::run;
using listcheck_test::run_result;
using listcheck_test::sign_text;
using listcheck_test::to_hex;
using listcheck_test::write_file;
using zu_test::temp_dir_t;

namespace {

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

run_result check(const std::string& mode, const std::string& file) { return run({LISTCHECK_TEST_PROGRAM, mode, file}); }

const std::string kInvalid = "Error: file %F does not contain a valid Ravlo signature.\n";

// A line-based file: body, then the signature line over `signed_text`, then tail.
struct line_case {
  std::string name;
  std::string mode;
  std::string body;
  std::string signed_text;
  int code = 0;
  std::string out;  // %F stands for the file name
  std::string eol = "\r\n";
  std::string tail;
  std::string sign_word = "sign=";
  std::vector<std::string> signer_options;
  bool upper_hex = false;
  bool has_signature = true;
  std::string fixed_hex;  // used instead of the signer's signature when set
};

line_case L(std::string name, std::string mode, std::string body, std::string signed_text, int code, std::string out,
            std::string eol = "\r\n") {
  line_case c;
  c.name = std::move(name);
  c.mode = std::move(mode);
  c.body = std::move(body);
  c.signed_text = std::move(signed_text);
  c.code = code;
  c.out = std::move(out);
  c.eol = std::move(eol);
  return c;
}

std::vector<line_case> line_cases() {
  const std::string ab = "url=http://a.example/\r\nurl=http://b.example/\r\n";
  const std::string ab_out = "http://a.example/\r\nhttp://b.example/\r\n";
  std::vector<line_case> v;
  v.push_back(L("signature line ends in CR LF", "vxl", ab, ab, 0, ab_out));
  v.push_back(L("signature line last without a line end", "vxl", ab, ab, 0, ab_out, ""));
  v.push_back(L("signature line ends in a lone line feed", "vxl", ab, ab, 70, kInvalid, "\n"));
  v.push_back(L("prefixes in any case are payload, printed as they stand", "vxl",
                "URL=http://A.example/\r\nUrl=http://b.example/\r\n",
                "URL=http://A.example/\r\nUrl=http://b.example/\r\n", 0, "http://A.example/\r\nhttp://b.example/\r\n"));
  v.push_back(L("other lines are neither signed nor printed", "vxl",
                "# list\r\nurl=http://a.example/\r\n[x]\r\n\r\nur\r\nurl=http://b.example/\r\n", ab, 0, ab_out));
  {
    line_case c = L("lines after the signature are neither signed nor printed", "vxl", ab, ab, 0, ab_out);
    c.tail = "url=http://c.example/\r\nsign=00\r\n";
    v.push_back(c);
  }
  v.push_back(L("valid signature over no url line", "vxl", "# nothing here\r\n", "", 65,
                "Error: file %F does not contain any Ravlo Updates URL's\n"));
  v.push_back(
      L("valid signature over no message line", "msg", "", "", 65, "Error: file %F does not contain any Ravlo \n"));
  v.push_back(L("message file", "msg", "msg=Update tonight\r\nmsg=Second\r\n", "msg=Update tonight\r\nmsg=Second\r\n",
                0, "Update tonight\r\nSecond\r\n"));
  v.push_back(L("mode word MSG checks a message file", "MSG", "msg=Hi\r\n", "msg=Hi\r\n", 0, "Hi\r\n"));
  v.push_back(L("mode word VXLfile selects the url list", "VXLfile", ab, ab, 0, ab_out));
  v.push_back(L("url lines in message mode are not payload", "msg", "url=http://a.example/\r\nmsg=Hi\r\n", "msg=Hi\r\n",
                0, "Hi\r\n"));
  {
    // 1022 characters make a piece: "url=" and 1018 x; the rest of the line is another piece.
    const std::string head = "url=" + std::string(1018, 'x');
    v.push_back(L("long line: only the first piece begins with the prefix", "vxl", head + std::string(80, 'x') + "\r\n",
                  head, 0, std::string(1018, 'x')));
    const std::string junk(1022, 'y');
    v.push_back(L("long line: a later piece that begins with the prefix is payload", "vxl",
                  junk + "url=http://hidden.example/\r\n", "url=http://hidden.example/\r\n", 0,
                  "http://hidden.example/\r\n"));
    v.push_back(L("line of 1022 characters: its line feed is a piece of its own", "vxl", head + "\n", head, 0,
                  std::string(1018, 'x')));
  }
  {
    // The file is read in blocks far larger than a piece: pieces go on across them.
    const std::string junk(70 * 1022, 'y');
    v.push_back(L("long line across reading blocks: a piece that begins with the prefix is payload", "vxl",
                  "url=http://a.example/\r\n" + junk + "url=http://hidden.example/\r\n",
                  "url=http://a.example/\r\nurl=http://hidden.example/\r\n", 0,
                  "http://a.example/\r\nhttp://hidden.example/\r\n"));
    std::string many;
    for (int k = 0; k < 5000; ++k) many += "url=http://m" + std::to_string(k) + ".example/\r\n";
    std::string many_out = replace_all(many, "url=", "");
    v.push_back(L("many lines across reading blocks", "vxl", many, many, 0, many_out));
  }
  v.push_back(L("signed text differs from the file", "vxl", ab, "url=http://a.example/\r\nurl=http://c.example/\r\n",
                70, kInvalid));
  {
    line_case c = L("signed over the big-endian digest", "vxl", ab, ab, 70, kInvalid);
    c.signer_options = {"--digest", "big-endian"};
    v.push_back(c);
  }
  {
    line_case c = L("no signature line", "vxl", ab, ab, 70, kInvalid);
    c.has_signature = false;
    v.push_back(c);
  }
  {
    line_case c = L("signature word in upper case, hex in upper case", "vxl", ab, ab, 0, ab_out);
    c.sign_word = "SIGN=";
    c.upper_hex = true;
    v.push_back(c);
  }
  {
    line_case c = L("signature line without digits", "vxl", ab, ab, 70, kInvalid, "");
    c.has_signature = false;
    c.tail = "sign=";
    v.push_back(c);
  }
  {
    line_case c = L("signature of forty zero bytes", "vxl", ab, ab, 70, kInvalid);
    c.fixed_hex = std::string(80, '0');
    v.push_back(c);
  }
  {
    // A valid s beside r = q: the range check, not the arithmetic, must refuse it.
    line_case c = L("signature whose r equals q", "vxl", ab, ab, 70, kInvalid);
    c.fixed_hex = to_hex(qLAN, sizeof qLAN) + sign_text(ab).substr(40);
    v.push_back(c);
  }
  {
    const std::string nul_line = std::string("url=http://a") + '\0' + "b.example/\r\n";
    v.push_back(L("a NUL byte in a payload line is signed and printed like any other", "vxl", nul_line, nul_line, 0,
                  nul_line.substr(4)));
  }
  return v;
}

class CheckVxl : public ::testing::Test {
protected:
  temp_dir_t dir_;
};

}  // namespace

TEST_F(CheckVxl, LineFilesGiveTheExpectedOutputAndExitCode) {
  for (const line_case& c : line_cases()) {
    SCOPED_TRACE(c.name);
    std::string content = c.body;
    if (c.has_signature) {
      std::string hex = c.fixed_hex.empty() ? sign_text(c.signed_text, c.signer_options) : c.fixed_hex;
      if (c.upper_hex)
        for (char& ch : hex) ch = char(toupper(ch));
      content += c.sign_word + hex + c.eol;
    }
    content += c.tail;
    const std::string file = dir_.file("list.vxl");
    write_file(file, content);
    run_result r = check(c.mode, file);
    EXPECT_EQ(r.exit_code, c.code);
    EXPECT_EQ(r.out, replace_all(c.out, "%F", file));
    EXPECT_EQ(r.err, "");
  }
}

// A list that can be read only once (a pipe) is checked and printed all the same.
TEST_F(CheckVxl, ListFromAPipeIsCheckedAndPrinted) {
  const std::string body = "# list\r\nurl=http://a.example/\r\nurl=http://b.example/\r\n";
  const std::string signed_text = "url=http://a.example/\r\nurl=http://b.example/\r\n";
  run_result r = run({LISTCHECK_TEST_PROGRAM, "vxl", "/dev/stdin"}, body + "sign=" + sign_text(signed_text) + "\r\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "http://a.example/\r\nhttp://b.example/\r\n");
  r = run({LISTCHECK_TEST_PROGRAM, "vxl", "/dev/stdin"}, body + "sign=" + std::string(80, '1') + "\r\n");
  EXPECT_EQ(r.exit_code, 70);
  EXPECT_EQ(r.out, "Error: file /dev/stdin does not contain a valid Ravlo signature.\n");
}

// What is printed is what the signature covered: a list changed on disk once the
// checker has begun to print (as an update may rewrite it) must not show the new text.
TEST_F(CheckVxl, ListChangedWhilePrintingShowsOnlyTheVerifiedText) {
  // Far more than the pipe and the checker's buffers hold, so the changed line is read,
  // if it is read again at all, only after the first output has arrived.
  std::string payload;
  std::string printed;
  for (int n = 0; payload.size() < (size_t(3) << 20); ++n) {
    const std::string text = "http://mirror.example/bases/part-" + std::to_string(1000000 + n) + ".vxd\r\n";
    payload += "url=" + text;
    printed += text;
  }
  const std::string last_line = "url=http://last.example/kept\r\n";
  payload += last_line;
  printed += last_line.substr(4);
  const std::string file = dir_.file("changing.vxl");
  write_file(file, payload + "sign=" + sign_text(payload) + "\r\n");
  const size_t last_at = payload.size() - last_line.size();

  run_result r = run({LISTCHECK_TEST_PROGRAM, "vxl", file}, "", [&] {
    // Same length, in place: only the content changes.
    const std::string changed = "url=http://evil.example/give\r\n";
    ASSERT_EQ(changed.size(), last_line.size());
    FILE* f = std::fopen(file.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, long(last_at), SEEK_SET);
    std::fwrite(changed.data(), 1, changed.size(), f);
    std::fclose(f);
  });
  EXPECT_EQ(r.out.find("evil.example"), std::string::npos) << "an unverified line was printed";
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.out == printed) << "the output is not the verified text (" << r.out.size() << " bytes)";
  EXPECT_EQ(r.err, "");
}

// The copy kept for printing is private and has no name: nothing is left behind, also
// when the signature fails.
TEST_F(CheckVxl, NoCopyOfTheListIsLeftBehind) {
  const std::string tmp = dir_.file("tmp");
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  const std::string payload = "url=http://a.example/\r\n";
  const std::string file = dir_.file("list.vxl");
  for (const std::string& sign : {sign_text(payload), std::string(80, '1')}) {
    write_file(file, payload + "sign=" + sign + "\r\n");
    run_result r = run({"/usr/bin/env", "TMPDIR=" + tmp, LISTCHECK_TEST_PROGRAM, "vxl", file});
    EXPECT_NE(r.exit_code, 74) << r.out;
    EXPECT_EQ(rmdir(tmp.c_str()), 0) << "something was left in the temporary folder";
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  }
}

// A temporary folder that takes no more (its file system full) does not fail a good
// list: the copy kept for printing goes on in memory.
TEST_F(CheckVxl, FullTemporaryFolderStillPrintsTheList) {
  std::string payload;
  for (int i = 0; i < 4000; ++i) payload += "url=http://host" + std::to_string(i) + ".example/\r\n";
  const std::string file = dir_.file("list.vxl");
  write_file(file, payload + "sign=" + sign_text(payload) + "\r\n");
  const run_result free_run = check("vxl", file);
  ASSERT_EQ(free_run.exit_code, 0) << free_run.out.substr(0, 200);
  // Files the checker writes may grow to 4 KiB; past that a write fails with EFBIG.
  run_result r =
      run({"/bin/sh", "-c", "ulimit -f 8 && trap '' XFSZ && exec \"$0\" vxl \"$1\"", LISTCHECK_TEST_PROGRAM, file});
  EXPECT_EQ(r.exit_code, 0) << r.out.substr(0, 200);
  EXPECT_TRUE(r.out == free_run.out) << "the output differs (" << r.out.size() << " bytes)";
  EXPECT_EQ(r.err, "");
}

TEST_F(CheckVxl, UnreadableFilesExitWith74) {
  const std::string missing = dir_.file("missing.vxl");
  run_result r = check("vxl", missing);
  EXPECT_EQ(r.exit_code, 74);
  EXPECT_EQ(r.out, "Error: can not read file '" + missing + "' - No such file or directory\n");

  // A folder opens for reading but cannot be read: an I/O error, not a missing signature.
  r = check("msg", dir_.file(""));
  EXPECT_EQ(r.exit_code, 74);
  EXPECT_EQ(r.out, "Error: can not read file '" + dir_.file("") + "' - Is a directory\n");
}

TEST_F(CheckVxl, CommandLineErrorsExitWith64) {
  const std::string usage = std::string("Usage '") + LISTCHECK_TEST_PROGRAM +
                            " mode filename'\n\n"
                            "\tmode - (vxl|msg|url) defines which type of file will be readed\n"
                            "\tfilename - a vxl file with list of the Ravlo Updates URL's\n\n";
  const std::string file = dir_.file("list.vxl");
  write_file(file, "url=x\r\n");
  struct cli_case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
  };
  const cli_case cases[] = {
      {"no argument", {}, usage},
      {"one argument", {"vxl"}, usage},
      {"three arguments", {"vxl", file, "extra"}, usage},
      {"unknown mode abc", {"abc", file}, "Error: unknown mode abc specified\n"},
      {"unknown mode xy", {"xy", file}, "Error: unknown mode xy specified\n"},
  };
  for (const cli_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = {LISTCHECK_TEST_PROGRAM};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    run_result r = run(argv);
    EXPECT_EQ(r.exit_code, 64);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

namespace {

// A URL file: header, "[signature]", the separator, the token, then the rest.
struct url_case {
  std::string name;
  std::string header;
  std::string separator;  // between the marker and the token
  std::string after;      // between the token and the text
  std::string text;
  std::string signed_text;
  int code = 0;
  std::string out;  // %F: file name, %T: token
  size_t token_digits = 80;
  std::string token_extra;
  std::vector<std::string> signer_options;
  std::string mode = "url";
};

url_case U(std::string name, std::string header, std::string separator, std::string after, std::string text,
           std::string signed_text, int code, std::string out) {
  url_case c;
  c.name = std::move(name);
  c.header = std::move(header);
  c.separator = std::move(separator);
  c.after = std::move(after);
  c.text = std::move(text);
  c.signed_text = std::move(signed_text);
  c.code = code;
  c.out = std::move(out);
  return c;
}

std::vector<url_case> url_cases() {
  const std::string ok = "Parse url file %F...\nSignature: %T\n";
  const std::string wrong = ok + "Wrong signature %T in url file %F\n";
  const std::string text = "http://a.example/\nhttp://b.example/\n";
  std::vector<url_case> v;
  v.push_back(U("signed text follows the token", "", "\n", "\n", text, text, 0, ok));
  v.push_back(U("text before the marker is not signed", "anything [sig\n\n", "\n", "\n", text, text, 0, ok));
  v.push_back(U("file ends right after the token: empty signed text", "", "\n", "", "", "", 0, ok));
  v.push_back(U("white space around the token is skipped", "", "\r\n \t", " \r\n\n", "text", "text", 0, ok));
  v.push_back(U("character after the marker is skipped even if not white space", "", "X", "\n", "t", "t", 0, ok));
  v.push_back(U("signed text differs from the file", "", "\n", "\n", text, "http://c.example/\n", 70, wrong));
  {
    url_case c = U("signed over the big-endian digest", "", "\n", "\n", text, text, 70, wrong);
    c.signer_options = {"--digest", "big-endian"};
    v.push_back(c);
  }
  {
    url_case c = U("digits past the 80th are ignored", "", "\n", "\n", text, text, 0, ok);
    c.token_extra = "ff";
    v.push_back(c);
  }
  {
    // The signer makes the last byte zero, so the two missing digits read as 0 still verify.
    url_case c = U("token of 78 digits: missing digits read as 0", "", "\n", "\n", text, text, 0, ok);
    c.token_digits = 78;
    c.signer_options = {"--zero-tail", "1"};
    v.push_back(c);
  }
  {
    url_case c = U("mode word URL", "", "\n", "\n", text, text, 0, ok);
    c.mode = "URL";
    v.push_back(c);
  }
  v.push_back(U("binary bytes before the marker", std::string("\0\x01\xff[sig", 7), "\n", "\n", text, text, 0, ok));
  return v;
}

}  // namespace

TEST_F(CheckVxl, UrlFilesGiveTheExpectedOutputAndExitCode) {
  for (const url_case& c : url_cases()) {
    SCOPED_TRACE(c.name);
    const std::string token = sign_text(c.signed_text, c.signer_options).substr(0, c.token_digits) + c.token_extra;
    const std::string file = dir_.file("list.url");
    write_file(file, c.header + "[signature]" + c.separator + token + c.after + c.text);
    run_result r = check(c.mode, file);
    EXPECT_EQ(r.exit_code, c.code);
    EXPECT_EQ(r.out, replace_all(replace_all(c.out, "%F", file), "%T", token));
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(CheckVxl, BrokenUrlFilesGiveTheExpectedOutputAndExitCode) {
  const std::string file = dir_.file("list.url");
  struct broken_case {
    const char* name;
    std::string content;  // empty: the file is not created
    bool create;
    int code;
    std::string out;
  };
  const broken_case cases[] = {
      {"missing file", "", false, 74, "error in open file %F for reading: No such file or directory\n"},
      {"empty file", "", true, 74, "mmap error for file %F: Invalid argument\n"},
      {"no marker", "http://a.example/\n", true, 70, "Parse url file %F...\nCan`t find signature in url file %F\n"},
      {"marker cut short at the end", "text [signatur", true, 70,
       "Parse url file %F...\nCan`t find signature in url file %F\n"},
      // Nothing after the marker: the scans must stop at the end of the mapping.
      {"marker ends the file", "text [signature]", true, 70,
       "Parse url file %F...\nSignature: \nWrong signature  in url file %F\n"},
      {"only white space after the marker", "[signature]\n \n", true, 70,
       "Parse url file %F...\nSignature: \nWrong signature  in url file %F\n"},
      {"token of 40 zero bytes", "[signature]\n" + std::string(80, '0'), true, 70,
       "Parse url file %F...\nSignature: " + std::string(80, '0') + "\nWrong signature " + std::string(80, '0') +
           " in url file %F\n"},
  };
  for (const broken_case& c : cases) {
    SCOPED_TRACE(c.name);
    unlink(file.c_str());
    if (c.create) write_file(file, c.content);
    run_result r = check("url", file);
    EXPECT_EQ(r.exit_code, c.code);
    EXPECT_EQ(r.out, replace_all(c.out, "%F", file));
    EXPECT_EQ(r.err, "");
  }
}

// A URL file is mapped, and an update may cut it short while it is read: the pages past
// its new end are gone. The check ends with a read failure, not a signal. The file is cut
// between its mapping and the check, in a child, so a signal would show as one.
TEST_F(CheckVxl, UrlFileCutShortWhileReadIsAReadFailure) {
  std::string text;
  while (text.size() < (size_t(256) << 10))
    text += "http://mirror.example/bases/part-" + std::to_string(text.size()) + "\n";
  const std::string token = sign_text(text);
  const std::string file = dir_.file("list.url");
  const std::string read_error = "read error for file " + file + ": Input/output error\n";
  struct cut_case {
    const char* name;
    off_t size;  // what is left of the file
    std::string out;
  };
  const cut_case cases[] = {
      {"cut to nothing: the marker search", 0, "Parse url file " + file + "...\n" + read_error},
      {"cut inside the signed text: the digest", 8192,
       "Parse url file " + file + "...\nSignature: " + token + "\n" + read_error},
  };
  const std::string out = dir_.file("out");
  for (const cut_case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(file, "[signature]\n" + token + "\n" + text);
    std::fflush(stdout);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int fd = open(file.c_str(), O_RDWR);
      struct stat st;
      if (fd < 0 || fstat(fd, &st) != 0) _exit(120);
      void* map = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      const int sink = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (map == MAP_FAILED || sink < 0 || dup2(sink, 1) < 0 || ftruncate(fd, c.size) != 0) _exit(121);
      const int code = UrlBufferCheckSign(file.c_str(), static_cast<const char*>(map), size_t(st.st_size));
      std::fflush(stdout);
      _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 74);
    std::ifstream printed(out, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(printed), std::istreambuf_iterator<char>()), c.out);
  }
}

TEST_F(CheckVxl, SignedFilesFromTheTestSignerPass) {
  // The signer's own file modes, as an update server would produce the files.
  struct signer_case {
    const char* mode;
    std::string input;
    std::string out;
  };
  const std::string in = dir_.file("in"), out = dir_.file("out");
  const signer_case cases[] = {
      {"vxl", "url=http://a.example/\r\n# note\r\nurl=http://b.example/\r\n",
       "http://a.example/\r\nhttp://b.example/\r\n"},
      {"msg", "msg=Hello\nmsg=World\n", "Hello\nWorld\n"},
      {"url", "http://a.example/\n", "Parse url file %F...\nSignature: "},
  };
  for (const signer_case& c : cases) {
    SCOPED_TRACE(c.mode);
    write_file(in, c.input);
    run_result s = run({LISTCHECK_PYTHON, "-B", LISTCHECK_SIGNER, "--key", LISTCHECK_TEST_KEY, c.mode, in, out});
    ASSERT_EQ(s.exit_code, 0) << s.err;
    run_result r = check(c.mode, out);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out.substr(0, replace_all(c.out, "%F", out).size()), replace_all(c.out, "%F", out));
  }
}

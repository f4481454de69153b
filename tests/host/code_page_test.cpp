// The code page of a database's text, chosen from a sample of it: databases
// written in one code page each (by the fixture writer, from descriptions
// in UTF-8 turned into that code page) come out in their script without
// options; Western and ASCII ones, and samples too small to tell, stay
// windows-1252; every shared database other than the Greek one gives what
// windows-1252 gives; --codepage and --charset choose without detection.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <string>
#include <vector>

#include "commands/command_args.h"
#include "io/file_stream.h"
#include "reading/filter_library.h"
#include "reading/sample_pass.h"
#include "rig/cli_harness.h"
#include "system/host_error.h"
#include "text/code_page.h"
#include "text/code_page_detect.h"

namespace {

using namespace clitest;
using namespace mdbhost;

// UTF-8 text in another code page.
std::string Encode(const std::string &utf8, const std::string &codePage) {
  // iconv_open takes the target code page first and the source second, so this converts from UTF-8
  // into codePage. An unknown name gives an empty string, as does text the code page cannot hold;
  // SetUp takes an empty result as a failure.
  iconv_t cd = iconv_open(codePage.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
  // Twice the input plus 16 bytes leaves ample room, as these code pages need no more bytes than
  // UTF-8 does: "Αθήνα" is 10 bytes in UTF-8, gets a buffer of 36 and fills 5 of it.
  std::string out(utf8.size() * 2 + 16, '\0');
  char *in = const_cast<char *>(utf8.data());
  size_t inLeft = utf8.size();
  char *o = &out[0];
  size_t outLeft = out.size();
  size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  // A character missing from the code page makes iconv return -1, and a half converted text must
  // not pass as a fixture, so the part already written is dropped.
  if (rc == static_cast<size_t>(-1) || inLeft != 0) return std::string();
  // outLeft counts the unused bytes at the end. For "Αθήνα" 31 of 36 are left, so the string is
  // cut to 5.
  out.resize(out.size() - outLeft);
  return out;
}

// The tests compare standard error with this for equality, so it must match the host's message to
// the letter, the newline included.
std::string Notice(const std::string &db, const std::string &codePage) {
  return "mdbfilter: " + db + ": text read as " + codePage +
         " (detected); --codepage NAME to choose\n";
}

// A customer table in one language: its name, three column names and four
// rows of a name, a town and a note (the note a memo).
struct Language {
  // It also names the database file and the test instance, so it must be unique and made of
  // letters, digits and underscores, which is what googletest accepts in a name.
  const char *label;
  // This name goes to iconv and can differ from the host's name for the code page: the Traditional
  // Chinese entry is written in big5 and expected as cp950.
  const char *writtenIn;  // the code page the fixture is written in
  // The value windows-1252 also tells the tests that nothing is to be detected: they then expect
  // no notice, and "(default)" in the output of info.
  const char *chosen;     // the code page the host must choose
  const char *charSet;    // --charset that reads it so, or ""
  const char *table;
  const char *columns[3];
  const char *rows[4][3];
};

// An entry added here runs through all three CodePageDetection tests. It needs enough text above
// ASCII to be told apart, or windows-1252 as its chosen code page, as the one Greek word has.
const Language kLanguages[] = {
    {"Greek",
     "windows-1253",
     "windows-1253",
     "",
     "Πελάτες",
     {"Όνομα", "Πόλη", "Σημειώσεις"},
     {{"Γιώργος Παπαδόπουλος", "Αθήνα", "Πελάτης από το 1995, πληρώνει πάντα στην ώρα του."},
      {"Μαρία Κωνσταντίνου", "Θεσσαλονίκη", "Ζητά τιμολόγιο για κάθε παραγγελία."},
      {"Νίκος Αλεξίου", "Πάτρα", "Προτιμά παράδοση το πρωί."},
      {"Ελένη Δημητρίου", "Ηράκλειο", "Νέα πελάτισσα, πρώτη παραγγελία τον Μάρτιο."}}},
    {"Cyrillic",
     "windows-1251",
     "windows-1251",
     "",
     "Клиенты",
     {"Имя", "Город", "Примечание"},
     {{"Иван Петров", "Москва", "Постоянный клиент, платит всегда вовремя."},
      {"Мария Иванова", "Санкт-Петербург", "Просит счёт к каждому заказу."},
      {"Сергей Смирнов", "Новосибирск", "Предпочитает доставку утром."},
      {"Ольга Кузнецова", "Екатеринбург", "Новый клиент, первый заказ в марте."}}},
    {"CentralEuropean",
     "windows-1250",
     "windows-1250",
     "",
     "Zákazníci",
     {"Jméno", "Město", "Poznámka"},
     {{"Jiří Novák", "Brno", "Stálý zákazník, platí vždy včas."},
      {"Marie Dvořáková", "Plzeň", "Žádá fakturu ke každé objednávce."},
      {"Petr Černý", "Ostrava", "Dává přednost doručení ráno."},
      {"Eva Procházková", "České Budějovice", "Nový zákazník, první objednávka v březnu."}}},
    {"Turkish",
     "windows-1254",
     "windows-1254",
     "",
     "Müşteriler",
     {"Adı", "Şehir", "Not"},
     {{"Ahmet Yılmaz", "İstanbul", "Sürekli müşteri, ödemelerini her zaman zamanında yapar."},
      {"Ayşe Kaya", "İzmir", "Her sipariş için fatura istiyor."},
      {"Mehmet Öztürk", "Ankara", "Teslimatın sabah yapılmasını tercih ediyor."},
      {"Zeynep Çelik", "Muğla", "Yeni müşteri, ilk siparişi martta verdi."}}},
    {"Japanese",
     "cp932",
     "cp932",
     "sjis",
     "顧客",
     {"名前", "都市", "備考"},
     {{"山田太郎", "東京", "長年のお客様で、支払いはいつも期限どおりです。"},
      {"佐藤花子", "大阪", "注文ごとに請求書を希望されています。"},
      {"鈴木一郎", "名古屋", "午前中の配達を希望されています。"},
      {"高橋美咲", "札幌", "新しいお客様で、三月に初めて注文されました。"}}},
    {"TraditionalChinese",
     "big5",
     "cp950",
     "big5",
     "客戶",
     {"姓名", "城市", "備註"},
     {{"陳大文", "台北", "長期客戶，付款一向準時。"},
      {"林美玲", "台中", "每張訂單都需要發票。"},
      {"王志明", "高雄", "希望上午送貨。"},
      {"張淑芬", "台南", "新客戶，三月第一次訂購。"}}},
    {"German",
     "windows-1252",
     "windows-1252",
     "",
     "Kunden",
     {"Name", "Straße", "Bemerkung"},
     {{"Jürgen Müller", "Hauptstraße 5", "Stammkunde, zahlt immer pünktlich."},
      {"Anna Schäfer", "Gartenweg 12", "Möchte zu jeder Bestellung eine Rechnung."},
      {"Klaus Weiß", "Bahnhofstraße 3", "Lieferung bitte am Vormittag."},
      {"Sabine Köhler", "Lindenallee 8", "Neue Kundin, erste Bestellung im März."}}},
    {"French",
     "windows-1252",
     "windows-1252",
     "",
     "Clients",
     {"Nom", "Ville", "Remarque"},
     {{"François Lefèvre", "Besançon", "Client fidèle, paie toujours à l'heure."},
      {"Hélène Dubois", "Orléans", "Demande une facture pour chaque commande."},
      {"Jérôme Garçon", "Nîmes", "Préfère être livré le matin."},
      {"Cécile Moreau", "Périgueux", "Nouvelle cliente, première commande en février."}}},
    {"Ascii",
     "windows-1252",
     "windows-1252",
     "",
     "Customers",
     {"Name", "Town", "Notes"},
     {{"Ann Smith", "Leeds", "Regular customer, always pays on time."},
      {"Bob Jones", "York", "Wants an invoice with every order."},
      {"Carol White", "Bath", "Prefers delivery in the morning."},
      {"Dan Brown", "Hull", "New customer, first order in March."}}},
    // Too little to tell: one Greek word of five letters.
    {"OneGreekWord",
     "windows-1253",
     "windows-1252",
     "",
     "Towns",
     {"Name", "Code", "Notes"},
     {{"Athens", "ATH", "Αθήνα"},
      {"Leeds", "LDS", "none"},
      {"York", "YRK", "none"},
      {"Bath", "BTH", "none"}}},
};

// The language's table with its four rows, written `rounds` times over.
std::string DescriptionOf(const Language &l, int rounds = 1) {
  // The keywords are ASCII, so encoding the whole description later leaves them as they are and
  // changes just the names and values. Those go between the quotes without escaping, so the texts
  // above must hold no double quote.
  std::string d = "table \"" + std::string(l.table) + "\"\ncolumn ID long\n";
  d += "column \"" + std::string(l.columns[0]) + "\" text 60\n";
  d += "column \"" + std::string(l.columns[1]) + "\" text 40\n";
  d += "column \"" + std::string(l.columns[2]) + "\" memo\n";
  // IDs run on while the texts repeat every four rows: with 40 rounds there are 160 rows, and the
  // row with ID 6 has the texts of rows[1].
  for (int r = 0; r < 4 * rounds; ++r) {
    d += "row " + std::to_string(r + 1);
    for (const char *value : l.rows[r % 4]) d += " \"" + std::string(value) + "\"";
    d += "\n";
  }
  return d;
}

class CodePageDetection : public ::testing::TestWithParam<Language> {
 protected:
  // This runs anew before each test, with its own scratch folder. A skip or a failed ASSERT here
  // keeps the test body from running, so the bodies can rely on db_ being a written database.
  void SetUp() override {
    if (!CodePageDetectionBuiltIn()) GTEST_SKIP() << "this build has no code page detection";
    const Language &l = GetParam();
    std::string description = Encode(DescriptionOf(l), l.writtenIn);
    ASSERT_FALSE(description.empty()) << "iconv cannot write " << l.writtenIn;
    db_ = scratch_.Path(std::string(l.label) + ".mdb");
    if (!WriteFixture(db_, description)) GTEST_SKIP() << "this build has no fixture writer";
  }
  Scratch scratch_;
  std::string db_;
};

// The same database is read by tables, export, convert and info, first without options and, for
// export, also with the code page given, so the commands must agree on one choice.
TEST_P(CodePageDetection, TextComesOutInItsScriptWithoutOptions) {
  const Language &l = GetParam();
  const bool detected = std::string(l.chosen) != "windows-1252";
  // Empty for the windows-1252 entries, so the comparisons with standard error below then demand
  // that nothing is printed at all.
  const std::string notice = detected ? Notice(db_, l.chosen) : "";

  Result tables = RunCli({"tables", db_});
  ASSERT_EQ(tables.code, 0) << tables.err;
  EXPECT_EQ(tables.out, std::string(l.table) + "\n");
  EXPECT_EQ(tables.err, notice);

  // As the code page chosen reads it, given by name.
  std::vector<std::string> chosen = {"export", db_, "--format", "jsonl"};
  // The double-byte entries are forced through --charset and the single-byte ones through
  // --codepage, so both options are compared with detection.
  if (*l.charSet != '\0') {
    chosen.insert(chosen.end(), {"--charset", l.charSet});
  } else {
    chosen.insert(chosen.end(), {"--codepage", l.chosen});
  }
  Result forced = RunCli(chosen);
  ASSERT_EQ(forced.code, 0) << forced.err;
  // A code page given by the user is not announced; the notice belongs to detected ones.
  EXPECT_EQ(forced.err, "");
  Result json = RunCli({"export", db_, "--format", "jsonl"});
  ASSERT_EQ(json.code, 0) << json.err;
  EXPECT_EQ(json.out, forced.out);
  EXPECT_EQ(json.err, notice);
  // Equal output alone could mean both runs are wrong in the same way, so a column name, a
  // first-column value and a memo are looked for in UTF-8. OneGreekWord cannot be checked so: read
  // as windows-1252, its word comes out as other letters.
  if (detected) {
    for (const char *text : {l.columns[2], l.rows[0][0], l.rows[3][2]}) {
      EXPECT_NE(json.out.find(text), std::string::npos) << text << " in\n" << json.out;
    }
  }

  Result convert = RunCli({"convert", db_, "-o", scratch_.Path("out.sqlite")});
  ASSERT_EQ(convert.code, 0) << convert.err;
  // The notice is searched for, not compared with the whole of standard error, so convert may
  // print other messages beside it.
  EXPECT_EQ(convert.err.find(Notice(db_, l.chosen)) != std::string::npos, detected) << convert.err;

  Result info = RunCli({"info", db_});
  ASSERT_EQ(info.code, 0) << info.err;
  // info gives the code page and how it was chosen in its own output, which is why its standard
  // error must stay empty below even when a code page was detected.
  EXPECT_NE(info.out.find(std::string("\ncode page: ") + l.chosen +
                          (detected ? " (detected)\n" : " (default)\n")),
            std::string::npos)
      << info.out;
  // The detector is given only text above ASCII; with none it is not asked.
  const bool ascii = std::string(l.label) == "Ascii";
  // OneGreekWord separates the two conditions: it ends with the default code page like Ascii, but
  // its five bytes above 0x7F mean the detector was asked, so this line must be missing.
  EXPECT_EQ(info.out.find("\ndetector: not asked (no byte above 0x7F)\n") != std::string::npos,
            ascii)
      << info.out;
  EXPECT_EQ(info.err, "");
}

// trace shows what the filter delivers before any code page is applied, so it must neither detect
// nor print a notice.
TEST_P(CodePageDetection, TraceStaysRawAndOptionsChooseWithoutDetection) {
  Result trace = RunCli({"trace", db_});
  ASSERT_EQ(trace.code, 0) << trace.err;
  EXPECT_NE(trace.out.find("CharSet 0x00000000\n"), std::string::npos);
  EXPECT_EQ(trace.err, "");

  // No entry in kLanguages is expected to be koi8-r, so this name can only come from the option.
  // The absent detector line shows that no detection ran.
  Result named = RunCli({"info", db_, "--codepage", "koi8-r"});
  EXPECT_NE(named.out.find("\ncode page: koi8-r (--codepage)\n"), std::string::npos) << named.out;
  EXPECT_EQ(named.out.find("detector:"), std::string::npos) << named.out;
  // Character set 0 stands for the default code page, so giving it turns detection off and yields
  // windows-1252 even for the Greek or Japanese database.
  Result word = RunCli({"info", db_, "--charset", "0"});
  EXPECT_NE(word.out.find("\ncode page: windows-1252 (--charset)\n"), std::string::npos)
      << word.out;
  EXPECT_EQ(word.err, "");
  // Asking for auto must give the same table names as giving no option.
  Result asked = RunCli({"tables", db_, "--codepage", "auto"});
  EXPECT_EQ(asked.out, RunCli({"tables", db_}).out);
}

// A sample pass fed to the detector ends once its answer has settled, and
// what it chose from that much is what the whole sample gives.
TEST_P(CodePageDetection, AnswerSettledEarlyIsTheWholeSamplesAnswer) {
  const Language &l = GetParam();
  std::string db = scratch_.Path("long.mdb");
  // Forty rounds make 160 rows, enough text for an answer to settle before the end. A failed write
  // is an error here and not a skip, since SetUp has already written a fixture with this build.
  ASSERT_TRUE(WriteFixture(db, Encode(DescriptionOf(l, 40), l.writtenIn)));
  FilterLibrary library(FilterLibrary::DefaultPath());
  // The whole sample and the early one are read through separate streams, so the second pass does
  // not depend on where the first left off.
  FileStream wholeStream(db);
  Sample whole = SampleText(library, wholeStream);
  Detection all = DetectCodePage(whole.text);
  FileStream stream(db);
  CodePageDetector detector;
  // With a detector passed in, the pass may stop as soon as the answer has settled; the call above
  // has none and reads up to the sample limits.
  Sample early = SampleText(library, stream, SampleLimits(), &detector);
  Detection settled = detector.Finish(early.text, false);
  EXPECT_EQ(settled.codePage, all.codePage);
  EXPECT_EQ(settled.charSet, all.charSet);
  EXPECT_EQ(settled.leftDefault, all.leftDefault);
  // Stopping early may shorten the sample but not change it: what was taken must be the beginning
  // of the whole one.
  EXPECT_EQ(early.text, whole.text.substr(0, early.text.size()));
  // Stopping early is demanded only with four times the settling count of high bytes and four
  // times the size of the first answer. Entries with little or no text above ASCII may be read to
  // the end.
  if (all.highBytes >= 4 * kSettledHighBytes && whole.text.size() >= 4 * kFirstAnswerAt) {
    EXPECT_LT(early.text.size(), whole.text.size()) << "the pass reads on past a settled answer";
    EXPECT_LT(early.rowsRead, whole.rowsRead);
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, CodePageDetection, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<Language> &info) {
                           return std::string(info.param.label);
                         });

// Every shared database but the Greek one reads as windows-1252 reads it,
// byte for byte, exit status and messages too.
TEST(CodePageDetectionShared, EveryOtherSharedDatabaseReadsAsWindows1252) {
  if (!CodePageDetectionBuiltIn()) GTEST_SKIP() << "this build has no code page detection";
  const std::string shared = SharedDir();
  if (shared.empty()) GTEST_SKIP() << "the shared folder is absent";
  std::vector<std::string> files;
  for (const char *dir : {"/corpus", "/conformance-next"}) {
    Scratch list;
    std::string command = "ls " + shared + dir + " > " + list.Path("files");
    // ls fails if a folder is missing, so when the shared folder is present both subfolders must
    // be there.
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const std::string &name : Lines(ReadFile(list.Path("files")))) {
      // The size is checked first because substr with a start below zero would wrap around and
      // throw; it also passes over a file named just ".mdb".
      if (name.size() > 4 &&
          (name.substr(name.size() - 4) == ".mdb" || name.substr(name.size() - 4) == ".MDB" ||
           name.substr(name.size() - 4) == ".mda")) {
        files.push_back(shared + dir + "/" + name);
      }
    }
  }
  // Without this, an empty or nearly empty list would let the loop below pass having compared
  // almost nothing.
  ASSERT_GT(files.size(), 20u);
  const std::vector<std::vector<std::string>> commands = {
      {"tables", "--counts"}, {"schema"}, {"export", "--format", "jsonl"}};
  int greek = 0;
  for (const std::string &file : files) {
    SCOPED_TRACE(file);
    const bool isGreek = file.size() >= 10 && file.substr(file.size() - 10) == "SYNTET.MDB";
    // args is a copy, as it is changed twice: the file goes in after the command word, and the
    // option is added at the end for the second run, giving for example export FILE --format jsonl
    // --codepage windows-1252.
    for (std::vector<std::string> args : commands) {
      args.insert(args.begin() + 1, file);
      Result detected = RunCli(args);
      args.insert(args.end(), {"--codepage", "windows-1252"});
      Result western = RunCli(args);
      // The Greek database must differ from the windows-1252 reading in all three commands; the
      // equality checks below are not for it.
      if (isGreek) {
        EXPECT_NE(detected.out, western.out) << args[0];
        continue;
      }
      EXPECT_EQ(detected.code, western.code) << args[0];
      EXPECT_EQ(detected.out, western.out) << args[0];
      EXPECT_EQ(detected.err, western.err) << args[0];
    }
    greek += isGreek;
  }
  // This fails if the Greek database is missing or listed twice, so its branch above is known to
  // have run.
  EXPECT_EQ(greek, 1);
}

TEST(CodePageDetectionShared, SyntetListsItsGreekNames) {
  if (!CodePageDetectionBuiltIn()) GTEST_SKIP() << "this build has no code page detection";
  if (SharedDir().empty()) GTEST_SKIP() << "the shared folder is absent";
  const std::string db = SharedDir() + "/corpus/SYNTET.MDB";
  Result tables = RunCli({"tables", db});
  ASSERT_EQ(tables.code, 0) << tables.err;
  EXPECT_EQ(tables.out, "Συντεταγμενες\n");
  EXPECT_EQ(tables.err, Notice(db, "windows-1253"));
  Result schema = RunCli({"schema", db});
  EXPECT_NE(schema.out.find("\"Συντεταγμένη_Χ_user\""), std::string::npos) << schema.out;
}

// Whatever encoding the detector names, the host reads with a Windows code page. The double-byte
// ones also carry a character set, the single-byte ones 0, and encodings with no match here, such
// as MAC-CENTRALEUROPE and UTF-8, fall back to windows-1252.
TEST(CodePageChoice, EncodingsGoToTheWindowsCodePageOfTheirScript) {
  struct Case {
    const char *encoding;
    const char *codePage;
    uint32_t charSet;
  };
  const Case cases[] = {
      {"ISO-8859-7", "windows-1253", 0},
      {"KOI8-R", "windows-1251", 0},
      {"ibm866", "windows-1251", 0},
      {"ISO-8859-2", "windows-1250", 0},
      {"ISO-8859-9", "windows-1254", 0},
      {"WINDOWS-1255", "windows-1255", 0},
      {"ISO-8859-6", "windows-1256", 0},
      {"ISO-8859-13", "windows-1257", 0},
      {"SHIFT_JIS", "cp932", MDB_CHARSET_SHIFT_JIS},
      {"EUC-JP", "cp932", MDB_CHARSET_SHIFT_JIS},
      {"BIG5", "cp950", MDB_CHARSET_BIG5},
      {"GB18030", "cp936", MDB_CHARSET_GB2312},
      {"UHC", "cp949", MDB_CHARSET_KSC5601},
      {"ASCII", "windows-1252", 0},
      {"ISO-8859-15", "windows-1252", 0},
      {"MAC-CENTRALEUROPE", "windows-1252", 0},
      {"UTF-8", "windows-1252", 0},
      {"", "windows-1252", 0},
  };
  for (const Case &c : cases) {
    WindowsCodePage got = WindowsCodePageOf(c.encoding);
    EXPECT_STREQ(got.name, c.codePage) << c.encoding;
    EXPECT_EQ(got.charSet, c.charSet) << c.encoding;
  }
}

#ifdef MDBFILTER_HOST_DETECT
// ASCII letters are not counted but do spoil a word. In "Jьrgen Ж" the two letters counted are ь,
// in a word mixed with Latin, and Ж, alone in its word, which gives 1 of 2.
TEST(CodePageChoice, ConfidenceIsTheShareOfLettersInWordsOfOneScript) {
  EXPECT_EQ(OneScriptShare("Αθήνα, Πάτρα"), 1.0);
  EXPECT_EQ(OneScriptShare("Příliš žluťoučký kůň"), 1.0);
  EXPECT_EQ(OneScriptShare("東京の支払い"), 1.0) << "Han and kana in one word";
  EXPECT_EQ(OneScriptShare("Id_συντ"), 1.0) << "words end at an underscore";
  EXPECT_EQ(OneScriptShare("Mόller"), 0.0) << "German read as Greek";
  EXPECT_EQ(OneScriptShare("Jьrgen Ж"), 0.5);
  // The replacement character counts as a letter that belongs to no script, so one good letter
  // beside it gives 1 of 2.
  EXPECT_EQ(OneScriptShare("Ж\xEF\xBF\xBD"), 0.5) << "an undefined byte";
  // With no letter to count the share is 0, not a division by zero, so such text gives no
  // confidence.
  EXPECT_EQ(OneScriptShare("plain ASCII, « » ©"), 0.0);
}

TEST(CodePageChoice, TooFewBytesAboveAsciiStayWindows1252) {
  // Five bytes in windows-1253, below the floor of 12, and not made up of double-byte characters,
  // so neither way to a detected answer is open.
  std::string greek = Encode("Αθήνα", "windows-1253");
  Detection few = DetectCodePage(greek);
  EXPECT_EQ(few.codePage, "windows-1252");
  EXPECT_FALSE(few.leftDefault);
  Detection none = DetectCodePage("only ASCII here");
  EXPECT_EQ(none.codePage, "windows-1252");
  EXPECT_EQ(none.highBytes, 0u);
}

// Below the floor of 12 bytes, a double-byte answer counts when the bytes
// above 0x7F are all parts of defined double-byte characters, four or more:
// five kana of the bundled example are taken, a lone byte spoils it.
TEST(CodePageChoice, FewDoubleByteCharactersCountWhenTheyAreAllThereIs) {
  // Five characters of two bytes each and a blank: 10 bytes above 0x7F. The first 8 bytes are
  // therefore four whole characters, while the first 9 end in the lead byte of the fifth.
  const std::string kana = "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd ";  // konnichiwa
  // A count of 0 means the bytes above 0x7F do not all form whole characters, however many good
  // ones there are. In "Caf\xe9 M\xfcller" the \xe9 would be a lead byte in cp932, but a blank
  // follows it.
  struct Case {
    std::string sample, codePage;
    size_t characters;
  } cases[] = {
      {kana, "cp932", 5},
      {"ID " + kana.substr(0, 8), "cp932", 4},
      {kana + "\xb1", "cp932", 0},       // a half-width kana: one byte alone
      {kana.substr(0, 9), "cp932", 0},   // a lead byte without its trail
      {"\x82\x20\x82\xb1", "cp932", 0},  // a lead byte before a blank
      {Encode("客戶姓名", "big5"), "cp950", 4},
      {Encode("고객이름", "cp949"), "cp949", 4},
      {Encode("客户姓名", "cp936"), "cp936", 4},
      {"Caf\xe9 M\xfcller", "cp932", 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(DoubleByteCharacters(c.sample, c.codePage), c.characters) << c.sample;
  }
  Detection staff = DetectCodePage(kana);
  EXPECT_EQ(staff.encoding, "SHIFT_JIS");
  EXPECT_EQ(staff.codePage, "cp932");
  EXPECT_EQ(staff.charSet, MDB_CHARSET_SHIFT_JIS);
  // The sample now has 11 bytes above 0x7F, still below the floor, and the added one is no part of
  // a pair, so the default stays although five good characters come before it.
  Detection spoilt = DetectCodePage(kana + "\xb1");
  EXPECT_EQ(spoilt.codePage, "windows-1252") << spoilt.encoding;
}
#endif

// The sample pass takes names and the first rows' text, never binary
// values, and ends when the sample is full.
class SamplePass : public ::testing::Test {
 protected:
  // Without a fixture writer the result is an empty Sample, which the tests recognise by its empty
  // text or its zero rows, and then skip.
  Sample Take(const std::string &description, const SampleLimits &limits) {
    std::string db = scratch_.Path("sample.mdb");
    if (!WriteFixture(db, description)) return Sample();
    FilterLibrary library(FilterLibrary::DefaultPath());
    FileStream stream(db);
    return SampleText(library, stream, limits);
  }
  Scratch scratch_;
};

TEST_F(SamplePass, TakesTheFirstRowsOfEachTableAndNoBinaryValues) {
  // The setting outlives this test, so it is put back right after the sample is taken, before the
  // skip below can leave the function.
  SetReaderOptions(false, true, false);  // OLE values come as binary values
  // The \xe9 in names is the raw byte, while the doubled backslash in values leaves the escape for
  // the fixture writer to turn into that byte. It puts each piece that should be kept above ASCII.
  std::string d = "table First\xe9\ncolumn Word text 20\ncolumn Picture\xe9 ole\n";
  for (int r = 1; r <= 5; ++r)
    d += "row \"early" + std::to_string(r) + "\\xe9\" in\"\\xe9\\xe9\\xe9\"\n";
  d += "row \"late\\xe9\" null\ntable Second\ncolumn Other memo\nrow \"kept\\xe9\"\n";
  SampleLimits limits;
  limits.rowsPerTable = 5;
  Sample s = Take(d, limits);
  SetReaderOptions(false, false, false);
  if (s.text.empty()) GTEST_SKIP() << "this build has no fixture writer";
  // The order is table name, column names, then values row by row, with a blank after each piece.
  // The three \xe9 bytes of each picture do not appear.
  EXPECT_EQ(s.text,
            "First\xe9 Picture\xe9 early1\xe9 early2\xe9 early3\xe9 early4\xe9 early5\xe9 "
            "kept\xe9 ")
      << "pieces of ASCII only (Word, Second, Other) are left out";
  // Five rows of First and one of Second.
  EXPECT_EQ(s.rowsRead, 6u) << "the sixth record of First is passed over";
}

TEST_F(SamplePass, EndsWhenTheSampleIsFull) {
  std::string d = "table Notes\ncolumn Note memo\n";
  std::string accented;
  for (int i = 0; i < 1000; ++i) accented += "\\xe9";
  for (int r = 1; r <= 100; ++r) d += "row \"" + accented + "\"\n";
  SampleLimits limits;
  // The 100 rows hold 100,000 accented letters, five times this limit, so the pass has to stop
  // well before the table ends.
  limits.bytes = 20000;
  Sample s = Take(d, limits);
  if (s.text.empty()) GTEST_SKIP() << "this build has no fixture writer";
  EXPECT_EQ(s.text.size(), 20000u);
  // With a blank after each value, 19 rows give 19,019 bytes, so the sample fills inside the
  // twentieth row, which must not be counted.
  EXPECT_LT(s.rowsRead, 20u);
}

// A table the filter gives up in does not keep the tables after it out of
// the sample: exporting only the Greek table, which passes over the damaged
// one, reads it as Greek.
TEST_F(SamplePass, GoesOnPastADamagedTable) {
  // The jumps=ff on row 2 damages the first table. The bytes in the second spell Αθήνα Πειραιάς
  // Θεσσαλονίκη in windows-1253: 24 bytes above 0x7F, twice the floor of 12.
  const std::string description =
      "table Broken\ncolumn A long\ncolumn B text 20\nrow 1 \"x\"\n"
      "row 2 \"abc\" ; jumps=ff\nrow 3 \"y\"\n"
      "table Places\ncolumn Name text 60\nrow \"\\xc1\\xe8\\xde\\xed\\xe1 "
      "\\xd0\\xe5\\xe9\\xf1\\xe1\\xe9\\xdc\\xf2 "
      "\\xc8\\xe5\\xf3\\xf3\\xe1\\xeb\\xef\\xed\\xdf\\xea\\xe7\"\n";
  Sample s = Take(description, SampleLimits());
  if (s.rowsRead == 0) GTEST_SKIP() << "this build has no fixture writer";
  EXPECT_EQ(s.text,
            "\xc1\xe8\xde\xed\xe1 \xd0\xe5\xe9\xf1\xe1\xe9\xdc\xf2 "
            "\xc8\xe5\xf3\xf3\xe1\xeb\xef\xed\xdf\xea\xe7 ");
#ifdef MDBFILTER_HOST_DETECT
  // Take wrote its database under this name, and scratch_ still holds it.
  const std::string db = scratch_.Path("sample.mdb");
  // Exporting just the sound table must succeed, and its text must come out as Greek although the
  // sample had to pass the damaged table first.
  Result r = RunCli({"export", db, "Places"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Name\r\nΑθήνα Πειραιάς Θεσσαλονίκη\r\n");
  EXPECT_EQ(r.err, Notice(db, "windows-1253"));
#endif
}

// A first table full of ASCII text does not fill the sample: the Greek of
// the table after it is taken, and chosen.
TEST_F(SamplePass, AsciiTextLeavesRoomForTheTablesAfterIt) {
  std::string d = "table Notes\ncolumn ID long\ncolumn Body memo\n";
  // 200 rows of 500 letters are 100,000 bytes of ASCII ahead of the Greek table.
  for (int r = 0; r < 200; ++r)
    d += "row " + std::to_string(r) + " \"" + std::string(500, 'a') + "\"\n";
  const std::string greek =
      "\xc1\xe8\xde\xed\xe1 \xd0\xe5\xe9\xf1\xe1\xe9\xdc\xf2 "
      "\xc8\xe5\xf3\xf3\xe1\xeb\xef\xed\xdf\xea\xe7 \xca\xf1\xde\xf4\xe7";
  d += "table Places\ncolumn Name text 60\nrow \"";
  for (char c : greek) {
    char hex[8];
    // Without the cast a negative char would be widened and print as ffffffc1 in place of c1. The
    // four characters and the closing zero fit the 8 bytes of hex.
    std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
    d += c == ' ' ? std::string(" ") : std::string(hex);
  }
  d += "\"\n";
  Sample s = Take(d, SampleLimits());
  if (s.rowsRead == 0) GTEST_SKIP() << "this build has no fixture writer";
  // Comparing inside EXPECT_TRUE keeps a failure short: it reports the size and whether the Greek
  // was kept, not what could be a very long text.
  EXPECT_TRUE(s.text == greek + " ")
      << s.text.size() << " bytes, the Greek ones "
      << (s.text.find(greek) == std::string::npos ? "missing" : "kept");
  // The 200 rows of Notes count as read although none of their text was kept.
  EXPECT_EQ(s.rowsRead, 201u);
#ifdef MDBFILTER_HOST_DETECT
  EXPECT_EQ(DetectCodePage(s.text).codePage, "windows-1253");
#endif
}

TEST(CodePage, TextBecomesUtf8) {
  TextDecoder western("windows-1252");
  EXPECT_EQ(western.Decode("plain"), "plain");
  // In windows-1252 0xEB is ë, two bytes in UTF-8, and 0x80 is the euro sign, three bytes, so the
  // output can be longer than the input.
  EXPECT_EQ(western.Decode("Zo\xEB \x80"), "Zo\xC3\xAB \xE2\x82\xAC");
  EXPECT_EQ(western.Decode("a\x81z"), "a\xEF\xBF\xBDz") << "an undefined byte is U+FFFD";
  TextDecoder japanese(DefaultCodePage(MDB_CHARSET_SHIFT_JIS));
  // The expected literal is split because A is a hexadecimal digit: written together, \x82A would
  // be read as one escape.
  EXPECT_EQ(japanese.Decode("\x82\xA0\x41"),
            "\xE3\x81\x82"
            "A");
  EXPECT_EQ(japanese.Decode("A\x82"), "A\xEF\xBF\xBD") << "a lead byte without its trail";
  TextDecoder greek("windows-1253");
  EXPECT_EQ(greek.Decode("\xC1\xE8"), "\xCE\x91\xCE\xB8");
  std::string longText(10000, '\xE9');
  // Each é becomes two bytes, so 10,000 bytes must give 20,000; a long text is neither cut nor
  // limited by a fixed buffer.
  EXPECT_EQ(western.Decode(longText).size(), 20000u);

  EXPECT_EQ(DefaultCodePage(0), "windows-1252");
  EXPECT_EQ(DefaultCodePage(MDB_CHARSET_BIG5), "cp950");
  // A character set can be given as a number or as a word, and both forms lead to the same
  // constants.
  EXPECT_EQ(ParseCharSet("0x13A40000"), MDB_CHARSET_SHIFT_JIS);
  EXPECT_EQ(ParseCharSet("ksc5601"), MDB_CHARSET_KSC5601);
  EXPECT_EQ(ParseCharSet("0"), 0u);
  // Nine hexadecimal digits do not fit in 32 bits; the value must be refused, not cut to its lower
  // part.
  EXPECT_THROW(ParseCharSet("0x1FFFFFFFF"), HostError);
  EXPECT_THROW(ParseCharSet("latin"), HostError);
  // An unknown code page is reported when the decoder is made, before any text is decoded.
  EXPECT_THROW(TextDecoder("no-such-code-page"), HostError);
}

}  // namespace

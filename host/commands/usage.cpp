#include "commands/usage.h"

#include <algorithm>
#include <string_view>

namespace mdbhost {

namespace {

constexpr const char *kSynopsis = R"(SYNOPSIS
    mdbfilter tables FILE [--counts] [--cut-names] [--keep-going]
    mdbfilter schema FILE [TABLE...] [--dialect sqlite|postgres|mysql] [--drop]
                          [--keep-going]
    mdbfilter columns FILE TABLE
    mdbfilter export FILE [TABLE...] [--format csv|tsv|json|jsonl|sql]
                          [-o PATH | --output-dir DIR] [--limit N] [--keep-going]
                          [--blank-controls] [--binary hex|base64|omit]
    mdbfilter convert FILE... [-o OUT.sqlite | --output-dir DIR] [--force]
                          [--limit N] [--keep-going] [--blank-controls]
                          [--binary hex|base64|omit]
    mdbfilter info FILE
    mdbfilter trace FILE [--charset WORD] [--break-answer N]
                         [--keep-controls] [--binary-values] [--system-tables]
    mdbfilter COMMAND -h | --help
    mdbfilter help [COMMAND]
    mdbfilter -h | --help
    mdbfilter --version [--filter PATH]
)";

// The options several commands take, each with the commands that take it
// (a command's help lists those it takes; the manual lists them all).
struct CommonOption {
  const char *name;
  const char *text;
};
constexpr CommonOption kCommonOptions[] = {
    {"filter", R"(    --filter PATH
        The filter library to load. Default: the one beside the mdbfilter
        executable, else the installed one (lib/ beside its bin/).
)"},
    {"charset", R"(    --charset WORD
        The character-set word given to the reader when it opens the file: a
        number (0x13A40000) or one of sjis, gb2312, ksc5601, big5. The four
        double-byte words make the reader join double-byte characters in
        text. Default 0.
)"},
    {"codepage", R"(    --codepage auto|NAME
        The code page of the text in the database, any name iconv knows
        (windows-1252, windows-1253, CP932, ...). auto, the default: a
        first pass reads the names and the text of the first 200 rows of
        each table, and a detector chooses the Windows code page of their
        script (windows-1250 to -1257, or CP932, CP936, CP949, CP950, which
        also sets the double-byte --charset word); a sample too small or too
        uncertain stays windows-1252. A code page other than windows-1252 is
        named in one line on standard error; info shows the code page and
        how it was chosen. NAME, or a --charset word (whose default is its
        double-byte code page, or windows-1252), chooses with no detection.
        (A build without the detector, such as the Windows one, reads
        windows-1252 unless told.) In a database of a later layout, NAME or
        a --charset word chooses the code page of Jet 3 text over the one
        the file names, and nothing is detected; Jet 4 and ACE keep their
        text as UTF-16.
)"},
    {"keep-going", R"(    --keep-going
        When the reader gives up inside a table of a damaged file, keep the
        records read so far as a partial table, open the file again and go
        on with the next table, so that every sound table is written; and
        write what can be read of a file that is cut off. The status is
        still 11 or 12. The records of a table a command does not need
        (every table for tables without --counts, for schema and columns,
        those not named for export) are not read, so damage in them does
        not stop the command. When the later-layout reader stops inside a
        table, the tables that came whole and the records of that table so
        far are kept, and a new reader goes on with the next table.
)"},
    {"help", R"(    -h, --help
        This command's usage.
)"},
};

constexpr const char *kFiles = R"(FILES
    FILE must be a regular file; - reads the database from standard input
    (at most 64 MB, the largest database of this layout). A FIFO, a device
    or a directory is refused at once. The later-layout reader is handed
    the database open for reading and nothing else of mdbfilter's: it
    cannot write a file, and mdbfilter writes every output.
    An output PATH that names a regular file, or nothing yet, is written
    under a temporary name in the same folder (.NAME.partial-PID-N) and
    renamed into place when complete, keeping an existing file's mode; a
    symbolic link is followed and its target replaced so. Anything else (a
    device, a FIFO, /dev/stdout) is opened and written in place, as a shell
    redirection writes it. SIGINT and SIGTERM remove the temporary files of
    outputs not yet complete.
)";

constexpr const char *kExitStatus = R"(EXIT STATUS
    0   success
    1   mdbfilter itself failed (writing the output, SQLite, loading the filter)
    2   a bad command line
    3   the database file is missing or cannot be read
    4   a TABLE named on the command line is not in the file
    5   convert: the output exists (give --force to replace it)
    9   the file is not a database of the 2048-byte-page layout nor of a
        later layout, a database of a later layout that this build cannot
        read, or one that the later-layout reader cannot open
    10  the database holds no user tables
    11  the file is damaged: the reader gave up while reading it, or the
        later-layout reader stopped (it crashed or was killed, was silent
        for longer than MDBFILTER_LATER_TIMEOUT, ended early or sent what
        mdbfilter does not take): "the later-layout reader stopped: ..."
    12  the file is incomplete: its size is not a whole number of pages, a
        page it names lies beyond its end, it changed while it was read, or
        a table's records came without their column descriptions
    130, 143  interrupted by SIGINT or SIGTERM
    Each error is one line on standard error naming the file, and the table
    where one was being read; a failure to write any output (a full disk,
    /dev/full) is status 1. Output is written under a temporary name and
    renamed only when complete, so no output is left that looks complete
    when it is not (with --keep-going, what could be read is written and
    the status says it is not all). convert ends with the status of the
    first input, in the order given, that failed.
)";

constexpr const char *kEnvironment = R"(ENVIRONMENT
    MDBFILTER_LATER_READER
        The later-layout reader to run. Default: the one beside the mdbfilter
        executable, else the installed one (libexec/mdbfilter/ beside its
        bin/).
    MDBFILTER_LATER_TIMEOUT
        The seconds the later-layout reader may be silent before it counts
        as hung and is killed (it says how far it is at least once a second
        while it reads). Default 10.
)";

constexpr const char *kValues = R"(VALUES
    Integers in decimal; Yes/No as 1 and 0 (true and false in JSON,
    TRUE and FALSE in PostgreSQL SQL); Currency with four decimals
    (1.0000); Single and Double as the shortest decimal that reads back to
    the same number; dates as YYYY-MM-DD HH:MM:SS; text and memos in UTF-8,
    with their line breaks and tabs (see --blank-controls). A text or memo
    of length 0 is a missing value, and null. OLE Object values are
    binary: BLOBs in SQLite, X'...' literals in SQL (decode('...','hex') for
    PostgreSQL), hex digits in CSV, TSV and JSON (see --binary). Binary
    fields, and fields that are empty, are null. In databases of the later
    layouts, Binary values are binary as OLE Object values are, Decimal
    and Replication ID values are text as the library writes them, and
    the key of a complex column (attachments, multiple values) is an
    integer.
    Tables go by their whole names, which mdbfilter reads from the
    database's catalog (the reader announces only their first 16 bytes);
    names that would repeat, also when they differ only in case, are made
    unique as Name, Name_2, ... in every output. Names shown on a terminal or in a message have their control
    characters escaped (\n, \x1b); in SQL every name is a quoted identifier
    and every value a literal of the dialect, control characters escaped. A
    table without columns is left out of SQL and SQLite output, with a line
    on standard error.
)";

constexpr const char *kTablesHelp = R"(NAME
    mdbfilter tables - list the user tables of a database

SYNOPSIS
    mdbfilter tables FILE [--counts] [--cut-names] [--keep-going]

DESCRIPTION
    Prints the user tables, one per line, in the order in which the database
    lists them, under the names the other commands use for them (control
    characters escaped, as TABLE arguments may also give them).

OPTIONS
    --counts
        Follow each name with a tab and the table's number of rows.
    --cut-names
        The names as the reader announces them: at most their first 16
        bytes.
)";

constexpr const char *kSchemaHelp = R"(NAME
    mdbfilter schema - CREATE TABLE statements for a database

SYNOPSIS
    mdbfilter schema FILE [TABLE...] [--dialect sqlite|postgres|mysql] [--drop]
                     [--keep-going]

DESCRIPTION
    Prints one CREATE TABLE statement per user table, or per TABLE named
    (by the names that mdbfilter tables prints; case does not matter),
    with a column type that fits each field: a Text column of size N is
    VARCHAR(N) in postgres and mysql, TEXT in sqlite. Identifiers are
    quoted for the dialect, and tables are named as export names them, so
    that the rows of export --format sql --no-create load into them:
        mdbfilter schema shop.mdb | sqlite3 shop.db
        mdbfilter export shop.mdb --format sql --no-create | sqlite3 shop.db

OPTIONS
    --dialect sqlite|postgres|mysql
        Default sqlite.
    --drop
        DROP TABLE IF EXISTS before each CREATE TABLE.
)";

constexpr const char *kExportHelp = R"(NAME
    mdbfilter export - write tables as CSV, TSV, JSON, JSON Lines or SQL

SYNOPSIS
    mdbfilter export FILE [TABLE...] [--format csv|tsv|json|jsonl|sql]
                     [-o PATH | --output-dir DIR]
                     [--no-header] [--delimiter C] [--null TEXT]
                     [--dialect sqlite|postgres|mysql] [--no-create | --drop]
                     [--limit N] [--keep-going] [--blank-controls]
                     [--binary hex|base64|omit]

DESCRIPTION
    Writes every user table, or the TABLEs named by the names that
    mdbfilter tables prints (case does not matter, for any letter).
    csv    RFC 4180: a header row, CRLF line ends, fields in double quotes
           where they hold the delimiter, a quote or a line break. One table
           per file.
    tsv    The text format of PostgreSQL's COPY: a tab between fields, LF
           line ends, nothing quoted; in a value a backslash is \\, and a
           tab, line feed, carriage return, backspace, form feed and
           vertical tab are \t \n \r \b \f \v (a NUL is \000). A null is
           \N. Each record is one line and each tab ends a field, for cut
           -f, awk -F'\t' and COPY ... FROM (FORMAT text, HEADER) (without
           HEADER after --no-header). One table per file.
    json   One object with a member per table, each an array of row
           objects; with --output-dir a file per table holding its array.
    jsonl  One object per row. Unless one TABLE is named or --output-dir
           is given, each object's first member is "table", the table's
           name (a column called table is then table_2).
    sql    CREATE TABLE and INSERT statements in one transaction (see
           --no-create and --drop; the CREATE TABLE statements are those
           of mdbfilter schema).
    When standard error is a terminal (and the rows do not go to it), a
    progress line shows the table being read, its rows so far and how much
    of the file has been read; it is erased at the end.

OPTIONS
    -f, --format F
        Default csv.
    -o, --output PATH
        Write to PATH (standard output when absent or -); see FILES.
    --output-dir DIR
        Write one file per table into DIR, named after the table
        (Customers.csv, Orders.json, ...).
    -H, --no-header
        csv, tsv: no header row (the column names, written as values are).
    -d, --delimiter C
        csv: the field delimiter, one character (a tab may be given as \t
        or tab).
    --null TEXT
        csv, tsv: the text written for a null. Default: nothing for csv
        (an empty field; a text of length 0 is a null too), \N for tsv. A
        text value that would read as a non-empty TEXT is written apart
        from it: in quotes in csv, with its first byte as an octal escape
        in tsv (NULL as \116ULL). For tsv TEXT holds no tab or line break.
    --dialect D
        sql: sqlite (default), postgres or mysql.
    --no-create
        sql: only the rows (INSERT statements, in their transaction), for
        tables that exist, such as those mdbfilter schema makes.
    --drop
        sql: DROP TABLE IF EXISTS before each CREATE TABLE.
    --limit N
        At most the first N rows of each table (0: only the header, or the
        CREATE TABLE).
    --blank-controls
        Characters of code 32 or less in text and memos (line breaks, tabs)
        become blanks, as the reader gives them when not asked to keep them.
    --binary hex|base64|omit
        OLE Object values in csv, tsv and json: hex digits (default) or
        base64 text; omit leaves them null. sql writes the bytes as binary
        literals unless omit is given.
)";

constexpr const char *kColumnsHelp = R"(NAME
    mdbfilter columns - the columns of a table

SYNOPSIS
    mdbfilter columns FILE TABLE

DESCRIPTION
    Prints the columns of TABLE (a name as mdbfilter tables prints it; case
    does not matter) in their order, as tab-separated lines under a header
    line "name type size format":
        name    the column's name, as the other outputs name it
        type    the Access type: Yes/No, Byte, Integer, Long Integer,
                Currency, Single, Double, Date/Time, Binary, Text, OLE
                Object, Memo; in the later layouts also Replication ID,
                Decimal and Complex
        size    the declared size in bytes (a Text column's longest text);
                empty for Memo and OLE Object
        format  the display format: a named format (Currency, Medium Date,
                ...; General Number and Standard, General Date and Short
                Date are kept alike and named together; a later layout
                names each by its own name), custom for a format text of
                the column's own (known in files of the older variant and
                of the later layouts), empty for none
    When the column table does not agree with the field descriptions, type
    is the kind of value the description gives (text, integer, ...).
)";

constexpr const char *kConvertHelp = R"(NAME
    mdbfilter convert - convert databases to SQLite

SYNOPSIS
    mdbfilter convert FILE... [-o OUT.sqlite | --output-dir DIR] [--force]
                      [--jobs N] [--quiet] [--limit N] [--keep-going]
                      [--blank-controls] [--binary hex|base64|omit]

DESCRIPTION
    Writes one SQLite database per FILE with every user table, typed
    columns, in one transaction. Several files are converted in parallel,
    one worker per processor. A damaged file is reported and the others go
    on. Each output is written under a temporary name and renamed when it is
    complete; an existing output is kept unless --force is given. A line
    per converted file, and after several FILEs one line with the files
    converted and failed, the tables and rows written and the time taken,
    go to standard error; when it is a terminal, a progress line shows how far
    the work is (files done, and how much of the file being read).

OPTIONS
    -o, --output OUT.sqlite
        The output, for a single FILE (and the only way to name the output
        of -, standard input). Default: FILE with its extension replaced by
        .sqlite, beside FILE. A device or a FIFO receives the finished
        database; - writes it to standard output (not to a terminal).
    --output-dir DIR
        Write DIR/NAME.sqlite for each FILE.
    --force
        Replace existing outputs, and remove the temporary files that a run
        killed before it could clean up left for them.
    -j, --jobs N
        At most N files at a time. Default: the number of processors.
    -q, --quiet
        No progress line, no line per converted file, no summary line.
    --limit N
        At most the first N rows of each table (0: the tables without
        rows).
    --blank-controls
        Characters of code 32 or less in text and memos become blanks.
    --binary hex|base64|omit
        OLE Object values are BLOBs unless omit leaves them null.
)";

constexpr const char *kInfoHelp = R"(NAME
    mdbfilter info - facts about a database

SYNOPSIS
    mdbfilter info FILE

DESCRIPTION
    Prints the file's variant (1, the older, or 2, the newer), its size,
    its number of 2048-byte pages, its number of user tables and of rows,
    and the code page of its text with how it was chosen (detected,
    default, --codepage or --charset); with detection, also the detector's
    answer, its confidence and the bytes it was given. For a database of a
    later layout: its format (Jet 3, Jet 4, ACE 12 ...) with the Access
    versions that write it, the reader and its library's version in place
    of the variant, its pages with their size, and the code page of Jet 3
    text (the file's, or --codepage or --charset), or UTF-16.
)";

constexpr const char *kTraceHelp = R"(NAME
    mdbfilter trace - every call of the reader, one line each

SYNOPSIS
    mdbfilter trace FILE [--charset WORD] [--break-answer N]
                         [--keep-controls] [--binary-values] [--system-tables]

DESCRIPTION
    Drives the reader over FILE as a host does and prints one line per
    event: "open R", then per section SectionType, CharSet, SectionName,
    FieldInfoBegin, FieldInfo ..., FieldInfoEnd, DateBase, then the values
    (Field, TextBegin/Char/Special, VarField/VarFieldMore) and the breaks
    (Break KIND WORD), and "end" after the end-of-file break; "Bail CODE"
    and "bailed" when the reader gives up. Record breaks are answered with
    N, section and end-of-file breaks with 1; the reader is asked again
    whenever it returns without either, at most 1000000 times. The file is
    handed to the reader as it is, without the checks of the other commands
    (but it must be a regular file, or - for standard input). The status is
    0 whenever the trace could be printed.

OPTIONS
    --break-answer N
        The answer to record breaks. Default 0.
    --keep-controls
        Asks the reader to pass bytes of value 32 or less in text and memo
        values unchanged; without it they arrive as blanks.
    --binary-values
        Asks the reader to send OLE Object values, as memo values are sent;
        without it they arrive as empty fields.
    --system-tables
        Asks the reader for the system tables (MSysObjects, MSysColumns,
        MSysIndexes and the others whose names begin with MSys) as sections
        like the user tables; without it they are passed over.
)";

struct CommandText {
  const char *name;
  const char *text;
  const char *commonOptions;  // the names of those it takes
};
constexpr const char *kReading = "filter charset codepage help";
constexpr const char *kReadingAndKeepGoing = "filter charset codepage keep-going help";
constexpr CommandText kCommands[] = {
    {"tables", kTablesHelp, kReadingAndKeepGoing},
    {"schema", kSchemaHelp, kReadingAndKeepGoing},
    {"columns", kColumnsHelp, kReading},
    {"export", kExportHelp, kReadingAndKeepGoing},
    {"convert", kConvertHelp, kReadingAndKeepGoing},
    {"info", kInfoHelp, kReading},
    {"trace", kTraceHelp, "filter charset help"},
};

// Whether a list of words separated by blanks holds the word.
bool ListHolds(std::string_view words, std::string_view word) {
  while (!words.empty()) {
    size_t end = std::min(words.find(' '), words.size());
    if (words.substr(0, end) == word) return true;
    words.remove_prefix(std::min(end + 1, words.size()));
  }
  return false;
}

// The common options a command takes (taken: their names), or all of them,
// each with the commands that take it (taken null, for the manual).
std::string CommonOptionsText(const char *taken) {
  std::string s = "COMMON OPTIONS\n";
  for (const CommonOption &o : kCommonOptions) {
    if (taken != nullptr && !ListHolds(taken, o.name)) continue;
    std::string text = o.text;
    std::string takenBy;
    size_t takers = 0;
    for (const CommandText &c : kCommands) {
      if (!ListHolds(c.commonOptions, o.name)) continue;
      takenBy += (takers++ == 0 ? "" : ", ") + std::string(c.name);
    }
    if (taken == nullptr && takers < sizeof kCommands / sizeof kCommands[0]) {
      text.insert(text.find('\n') + 1, "        (" + takenBy + ".)\n");
    }
    s += text;
  }
  return s;
}

}  // namespace

std::string ManualText() {
  std::string s = R"(NAME
    mdbfilter - read Access databases of the old layout and of the later ones

)";
  s += kSynopsis;
  s += R"(
DESCRIPTION
    mdbfilter loads the filter library as a document-conversion host does
    and turns a database of the old layout (Access 1.x and 2.0) into CSV,
    TSV, JSON, SQL or an SQLite database. Databases of the later layouts
    (Access 95 to 2019: Jet 3, Jet 4, ACE) go the same ways through the
    later-layout reader, mdbfilter-later-reader: a program of its own over
    libmdb, run for each such file, whose crash, hang or malformed message
    fails only that file. A build without it (the Windows one) refuses them.
    mdbfilter help COMMAND is mdbfilter COMMAND --help; --version prints
    the program's version, the filter library it would load (beside the
    program, or the one --filter names) with the library's build, and
    whether and through what it reads the later layouts.

COMMANDS
    tables    the user tables, with their row counts when asked
    schema    CREATE TABLE statements (and DROP TABLE IF EXISTS)
    columns   a table's columns: name, Access type, size, display format
    export    tables as CSV, TSV, JSON, JSON Lines or SQL
    convert   one SQLite database per input file, several in parallel
    info      the file's variant or format, size, page count and table count
    trace     every call of the reader, one line each (for diagnosis)

)";
  s += CommonOptionsText(nullptr);
  s += "\n";
  s += kFiles;
  s += "\n";
  s += kValues;
  s += "\n";
  s += kExitStatus;
  s += "\n";
  s += kEnvironment;
  s += R"(
EXAMPLES
    mdbfilter tables shop.mdb --counts
    mdbfilter export shop.mdb Customers --output customers.csv
    mdbfilter export shop.mdb --format jsonl --output shop.jsonl
    mdbfilter columns shop.mdb Orders
    mdbfilter export shop.mdb Orders --format tsv --limit 10 | cut -f 1,3
    mdbfilter schema shop.mdb | sqlite3 shop.db
    mdbfilter export shop.mdb --format sql --no-create | sqlite3 shop.db
    mdbfilter convert *.mdb --output-dir converted/
    mdbfilter convert archive/*.mdb archive/*.accdb --output-dir converted/ --jobs 4
)";
  return s;
}

std::string CommandHelp(const std::string &command) {
  for (const CommandText &c : kCommands) {
    if (command == c.name) {
      std::string s = c.text;
      s += "\n";
      s += CommonOptionsText(c.commonOptions);
      s += "\n";
      s += kFiles;
      s += "\n";
      s += kExitStatus;
      return s;
    }
  }
  return std::string();
}

}  // namespace mdbhost

/*
 * Holds the help and the manual of mdbfilter as constants and joins them into three documents: the
 * short usage, the whole manual and the help of one command. The builders walk kCommands, and each
 * command carries its own option table and a list of names that ListHolds looks up for the shared
 * options. Help uses the brief texts, wrapped by AppendOptionLine, while the manual uses the full
 * texts as they are typed. Nothing is kept between calls: each builder makes a new string from the
 * constants.
 */
#include "commands/usage.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "system/span.h"

namespace mdbhost {

namespace {

// Every option has two texts: a line for its command's help (wrapped into
// the right-hand column there) and the manual's whole text, each of its
// lines indented by 8.
struct OptionText {
  // Printed after an indent of 4 in both places. A tag of more than 22 characters gets a line of
  // its own in the help.
  const char *tag;    // as both show it: "-o, --output PATH"
  // AppendOptionLine breaks it at blanks, so it holds no line break of its own. It must not be
  // empty: the tag of a short option is written together with the first piece of the brief, and
  // without a piece the option would not be printed.
  const char *brief;  // the help's line, without a full stop
  // Copied without wrapping, and the next tag follows it directly, so the text has to carry its
  // own indent and end in a line break.
  const char *full;   // the manual's paragraph
};

// The options several commands take; which commands take each is said by
// CommandText::commonOptions.
struct CommonOption {
  // The option's name without dashes, as the commonOptions lists spell it. A name in such a list
  // that matches no entry here raises no error; the option is just absent from that command's
  // help.
  const char *name;
  OptionText text;
};
// The order of this table is the order in which the options are printed, whatever order a
// command's own list has: the list of tables begins with system, yet its help shows --codepage
// first. An entry only describes an option. What the command line accepts comes from OptionDef
// lists such as kStructureOptions, so a new option needs both.
constexpr CommonOption kCommonOptions[] = {
    {"codepage",
     {"--codepage auto|NAME", "the code page of the text (default: detected)",
      R"(        The code page of the text in the database, any name iconv knows
        (windows-1252, windows-1253, CP932, ...). auto, the default: a
        first pass reads the names and the text of the first 200 rows of
        each table (ending sooner once the detector's answer has settled),
        and a detector chooses the Windows code page of their
        script (windows-1250 to -1257, or CP932, CP936, CP949, CP950, which
        also sets the double-byte --charset word); a sample too small
        (fewer than 12 bytes above 0x7F, unless they are all parts of 4 or
        more double-byte characters of the detector's answer) or too
        uncertain stays windows-1252. A code page other than windows-1252 is
        named in one line on standard error; info shows the code page and
        how it was chosen. NAME, or a --charset word (whose default is its
        double-byte code page, or windows-1252), chooses with no detection.
        (A build without the detector, such as the Windows one, reads
        windows-1252 unless told.) In a database of a later layout, NAME or
        a --charset word chooses the code page of Jet 3 text over the one
        the file names, and nothing is detected; Jet 4 and ACE keep their
        text as UTF-16.
)"}},
    {"charset",
     {"--charset WORD", "the reader's character-set word (sjis, big5, ...)",
      R"(        The character-set word given to the reader when it opens the file: a
        number (0x13A40000) or one of sjis, gb2312, ksc5601, big5. The four
        double-byte words make the reader join double-byte characters in
        text. Default 0.
)"}},
    {"keep-going",
     {"--keep-going", "salvage a damaged file: keep what can be read",
      R"(        When the reader gives up inside a table of a damaged file, keep the
        records read so far as a partial table, open the file again and go
        on with the next table, so that every sound table is written; and
        write what can be read of a file that is cut off. The status is
        still 11 or 12. A line on standard error names each table the
        reader gave up in, cut short by the end of the file (with the
        records kept) or lost (a table the catalog lists that could not be
        read, and why), and the last line sums up what is missing. The
        records of a table a command does not need (every table for tables
        without --counts, for schema and columns, those not named for
        export) are not read, so damage in them does not stop the command.
        When the later-layout reader stops inside a table, the tables that
        came whole and the records of that table so far are kept, and a new
        reader goes on with the next table.
)"}},
    {"filter",
     {"--filter PATH", "the filter library to load",
      R"(        The filter library to load. Default: the one beside the mdbfilter
        executable, else the installed one (lib/ beside its bin/).
)"}},
    {"system",
     {"--system", "the system tables (MSys...) as tables too",
      R"(        Read the system tables (MSysObjects, MSysColumns, MSysIndexes and
        the others whose names begin with MSys) as tables too, before the
        user tables, as the database lists them.
)"}},
    {"no-indexes",
     {"--no-indexes", "SQL without keys and indexes (nor foreign keys)",
      R"(        Leave out the primary keys and the other indexes, and with them the
        foreign keys, which need the keys they refer to.
)"}},
    {"no-relations",
     {"--no-relations", "SQL without foreign keys",
      "        Leave out the foreign keys of the relationships.\n"}},
    {"no-not-null",
     {"--no-not-null", "SQL without NOT NULL for Required columns",
      "        Leave out NOT NULL for the Required columns.\n"}},
    {"no-defaults",
     {"--no-defaults", "SQL without DEFAULT for default values",
      "        Leave out DEFAULT for the default values.\n"}},
    {"no-checks",
     {"--no-checks", "SQL without CHECK for validation rules",
      "        Leave out CHECK for the validation rules.\n"}},
    {"no-comments",
     {"--no-comments", "SQL without descriptions and comments",
      R"(        Leave out the descriptions and the comments: the rules, defaults
        and AutoNumbers that SQL does not say, the relationships not made,
        the saved queries. Each of the parts these options leave out is
        written unless left out, because each keeps what the database itself
        declares (see STRUCTURE). Leave one out for rows that break it (Access
        lets Required or a rule be set without testing the rows already
        there, and then SQL refuses those rows) or for tables made otherwise.
)"}},
    {"help", {"-h, --help", "this help", "        This command's usage.\n"}},
};

// One text for two option tables, schema's and export's, so a change has to suit both commands. As
// in the other raw strings, the text starts right after the opening parenthesis, because a line
// break there would be printed.
constexpr const char *kSchemaNameText =
    R"(        postgres: the tables are made in the schema NAME (CREATE SCHEMA IF
        NOT EXISTS first) and filled there (SET search_path TO NAME before
        the statements). mysql: the same with the database NAME (CREATE
        DATABASE IF NOT EXISTS, USE). With --no-create only the SET or USE.
        The name is quoted as every identifier is; sqlite has no schemas.
)";

// These texts are ordinary strings joined by the compiler, one for each printed line. Each piece
// needs its own \n, or two lines of the manual would run together.
constexpr OptionText kTablesOptions[] = {
    {"--counts", "each name followed by a tab and its row count",
     "        Follow each name with a tab and the table's number of rows; with\n"
     "        --keep-going, a third field partial marks a count of a table read\n"
     "        in part.\n"},
    {"--cut-names", "the names as the reader announces them (16 bytes)",
     "        The names as the reader announces them: at most their first 16\n"
     "        bytes.\n"},
};

// The rows are printed in this order, in the help and in the manual. The --no- options are not
// repeated here: schema takes them through kWritingSql.
constexpr OptionText kSchemaOptions[] = {
    {"--dialect DIALECT", "sqlite (default), postgres or mysql",
     "        sqlite (the default), postgres or mysql.\n"},
    {"--drop", "DROP TABLE IF EXISTS before each CREATE TABLE",
     "        DROP TABLE IF EXISTS before each CREATE TABLE.\n"},
    {"-f, --format FORMAT", "sql (default), or json: the whole structure",
     R"(        sql (the default), or json: the whole structure as one JSON
        document, for programs: the tables with their columns (type, size,
        AutoNumber, Required, default, rule, description, every property),
        indexes and dates; the relationships; the saved queries with their
        SQL and their rows; every object of the catalog. A fact the file does
        not hold is null. json takes no TABLE.
)"},
    {"--schema-name NAME", "postgres: the schema; mysql: the database", kSchemaNameText},
};

// Backslashes differ between the two kinds of string: a brief is an ordinary string and writes \\t
// to show \t, while a raw text shows \t just as typed. The texts for --date-format also hold
// percent signs, so the finished help or manual must never be passed to printf as the format
// itself.
constexpr OptionText kExportOptions[] = {
    {"-f, --format FORMAT", "csv (default), tsv, json, jsonl or sql",
     "        csv (the default), tsv, json, jsonl or sql; see above.\n"},
    {"-o, --output PATH", "write to PATH (default: standard output)",
     "        Write to PATH (standard output when absent or -); see FILES.\n"},
    {"--output-dir DIR", "one file per table in DIR, named after the table",
     R"(        Write one file per table into DIR, named after the table
        (Customers.csv, Orders.json, ...).
)"},
    {"--limit N", "at most the first N rows of each table",
     R"(        At most the first N rows of each table (0: only the header, or the
        CREATE TABLE).
)"},
    {"--blank-controls", "line breaks, tabs and controls in text as blanks",
     R"(        Characters of code 32 or less in text and memos (line breaks, tabs)
        become blanks, as the reader gives them when not asked to keep them.
)"},
    {"--binary FORM", "OLE and Binary values: hex (default), base64, omit",
     R"(        OLE Object and Binary values in csv, tsv and json: hex digits (hex,
        the default) or base64 text; omit leaves them null. sql writes the
        bytes as binary literals unless omit is given.
)"},
    {"--date-format FORMAT", "csv, tsv, json: dates as strftime writes them",
     R"(        csv, tsv, json, jsonl: dates in FORMAT, with strftime's
        conversions (%Y %m %d %H %M %S, %F and %T, %b and %B, %a and %A,
        %j, %p, %y, %e, %s, %G %V %u, %%, ...; %-d leaves a number
        unpadded), for every date of years 1 to 9999 alike; names are
        English, and dates carry no time zone (%s counts from 1970 as if
        UTC; %z and %Z are refused). Default %Y-%m-%d %H:%M:%S. sql keeps
        its own form.
)"},
    {"-H, --no-header", "csv, tsv: no header row",
     "        csv, tsv: no header row (the column names, written as values are).\n"},
    {"-d, --delimiter C", "csv: the field delimiter (\\t or tab for a tab)",
     R"(        csv: the field delimiter, one character (a tab may be given as \t
        or tab).
)"},
    {"--line-ending lf|crlf", "csv: the line end (default crlf)",
     R"(        csv: the end of each line: crlf (the default, as RFC 4180 has it)
        or lf, for awk, cut and other tools that read lines.
)"},
    {"--null TEXT", "csv, tsv: the text of a null (csv: empty, tsv: \\N)",
     R"(        csv, tsv: the text written for a null. Default: nothing for csv
        (an empty field; a text of length 0 is a null too), \N for tsv. A
        text value that would read as a non-empty TEXT is written apart
        from it: in quotes in csv, with its first byte as an octal escape
        in tsv (NULL as \116ULL). For tsv TEXT holds no tab or line break.
)"},
    {"--boolean-words", "csv, tsv: Yes/No as true and false",
     "        csv, tsv: Yes/No values as true and false instead of 1 and 0.\n"},
    {"--spreadsheet-safe", "csv, tsv: a ' before text that starts a formula",
     R"(        csv, tsv: a text value or column name that begins with =, +, -, @,
        a tab or a carriage return is written after a ', so that a
        spreadsheet does not take it for a formula. Off by default, as it
        changes the data; numbers and dates are never changed.
)"},
    {"--dialect DIALECT", "sql: sqlite (default), postgres or mysql",
     "        sql: sqlite (the default), postgres or mysql.\n"},
    {"--no-create", "sql: only the rows, for tables that exist",
     R"(        sql: only the rows (in their transaction), for tables that exist,
        such as those mdbfilter schema makes.
)"},
    {"--inserts", "sql: an INSERT per row, no COPY or many-row INSERT",
     R"(        sql: one INSERT statement per row, for tools that cannot run
        postgres's COPY ... FROM stdin or take INSERTs of many rows.
)"},
    {"--drop", "sql: DROP TABLE IF EXISTS before CREATE TABLE",
     "        sql: DROP TABLE IF EXISTS before each CREATE TABLE.\n"},
    {"--schema-name NAME", "sql: the postgres schema or mysql database", kSchemaNameText},
};

// Some options share their names with export's but not their meaning, which is why they are not in
// kCommonOptions: --binary takes hex, base64 or omit there, while here only omit is described, as
// the values are BLOBs otherwise. Both tables need a look when such an option changes.
constexpr OptionText kConvertOptions[] = {
    {"-o, --output OUT.sqlite", "the output of one FILE (default: FILE.sqlite)",
     R"(        The output, for a single FILE (and the only way to name the output
        of -, standard input). Default: FILE with its extension replaced by
        .sqlite, beside FILE. A device or a FIFO receives the finished
        database; - writes it to standard output (not to a terminal).
)"},
    {"--output-dir DIR", "write DIR/NAME.sqlite for each FILE",
     "        Write DIR/NAME.sqlite for each FILE.\n"},
    {"--force", "replace existing outputs",
     R"(        Replace existing outputs (a symbolic link in DIR, or beside FILE,
        is replaced itself; -o follows its link). An input is never
        replaced.
)"},
    {"-j, --jobs N", "at most N files at a time (default: processors)",
     "        At most N files at a time. Default: the number of processors.\n"},
    {"-q, --quiet", "no progress line, no line per file, no summary",
     "        No progress line, no line per converted file, no summary line.\n"},
    {"--limit N", "at most the first N rows of each table",
     R"(        At most the first N rows of each table (0: the tables without
        rows).
)"},
    {"--blank-controls", "line breaks, tabs and controls in text as blanks",
     "        Characters of code 32 or less in text and memos become blanks.\n"},
    {"--binary FORM", "omit: OLE and Binary values null, not BLOBs",
     "        OLE Object and Binary values are BLOBs unless omit leaves them null.\n"},
};

// These rows match the OptionDef list in RunTrace, which is what really parses them. The default
// of 0 for --break-answer is likewise typed here and given again to GetNumber there, so the two
// have to be changed together.
constexpr OptionText kTraceOptions[] = {
    {"--break-answer N", "the answer to record breaks (default 0)",
     "        The answer to record breaks. Default 0.\n"},
    {"--keep-controls", "ask the reader to keep bytes of 32 or less",
     R"(        Asks the reader to pass bytes of value 32 or less in text and memo
        values unchanged; without it they arrive as blanks.
)"},
    {"--binary-values", "ask the reader to send OLE Object and Binary values",
     R"(        Asks the reader to send OLE Object and Binary values, as memo values
        are sent; without it they arrive as empty fields.
)"},
    {"--whole-values", "ask the reader for whole Currency and Date/Time values",
     R"(        Asks the reader for whole values: a Currency column is described
        with dataType 5 and its values are its 8 stored bytes, and every
        Date/Time value comes as stored (without it a Currency value is its
        first 4 bytes and a date before 1899-12-30 comes as 0).
)"},
    {"--system-tables", "ask the reader for the system tables too",
     R"(        Asks the reader for the system tables (MSysObjects, MSysColumns,
        MSysIndexes and the others whose names begin with MSys) as sections
        like the user tables; without it they are passed over.
)"},
};

// All the text about one command. The constants below fill it by position, and the first six
// members have the same type, so two strings in the wrong order still compile and show up only in
// the printed help. The strings are appended without a test for null: a command with nothing to
// say in one of them gives an empty string.
struct CommandText {
  // CommandHelp compares it exactly, case included. CommandList gives the name a column of 10
  // after its indent, so a name of up to 9 characters keeps a blank before its description.
  const char *name;
  const char *summary;   // after "mdbfilter NAME - "
  const char *line;      // its line in the list of commands
  // Printed in three places: the command's help, its part of the manual, and the SYNOPSIS at the
  // head of the manual, where the synopses follow each other with nothing between them. Each one
  // must therefore end in a line break.
  const char *synopsis;  // lines indented by 4
  const char *brief;     // the description its help gives
  // Follows brief with no blank line between, so it reads on as the same block of text.
  const char *more;      // the rest of the description, in the manual only
  Span<const OptionText> options;
  // Names from kCommonOptions separated by single blanks. Their order has no effect on what is
  // printed.
  const char *commonOptions;  // the names of those it takes
};

// Takes the array by reference so that the compiler supplies N. A row added to an option table is
// then counted without a number to update, and kSchemaOptions, with its 4 rows, gives a span of 4.
// The tables have to stay at namespace scope, since the commands hold on to them.
template <size_t N>
constexpr Span<const OptionText> Options(const OptionText (&options)[N]) {
  return Span<const OptionText>(options, N);
}

// Used by queries, objects and info. It has no keep-going and no system, so their help shows
// neither.
constexpr const char *kReading = "codepage charset filter help";
constexpr const char *kListing = "system codepage charset keep-going filter help";
// The compiler joins the two pieces into one list, so the blank at the end of the first is needed:
// without it codepage and charset would become the one word codepagecharset, and ListHolds would
// find neither.
constexpr const char *kWritingSql =
    "system no-indexes no-relations no-not-null no-defaults no-checks no-comments codepage "
    "charset keep-going filter help";

// The text member more is empty here, so the manual and the help give the same description; they
// differ in how much they say of each option.
constexpr CommandText kTables = {
    "tables",
    "list the user tables of a database",
    "the user tables, with their row counts when asked",
    "    mdbfilter tables FILE [--counts] [--cut-names] [--system] [--keep-going]\n",
    R"(    Prints the user tables, one per line, in the order in which the database
    lists them, under the names the other commands use for them (control
    characters escaped, as TABLE arguments may also give them); with
    --system the system tables too.
)",
    "",
    Options(kTablesOptions),
    kListing};

// The two piped lines in the description belong together: the first makes the tables and the
// second loads rows into them. They hold only as long as schema and export give a table the same
// name. The dots after --no-indexes in the synopsis stand for the other --no- options.
constexpr CommandText kSchema = {
    "schema",
    "CREATE TABLE statements for a database",
    "CREATE TABLE statements (and DROP TABLE IF EXISTS)",
    R"(    mdbfilter schema FILE [TABLE...] [--dialect sqlite|postgres|mysql] [--drop]
                     [-f sql|json] [--no-indexes ...] [--keep-going]
)",
    R"(    Prints one CREATE TABLE statement per user table, or per TABLE named
    (by the names that mdbfilter tables prints; case does not matter),
    with a column type that fits each field and what the database declares
    of it: keys, indexes, Required, defaults, rules, relationships,
    descriptions and saved queries (see STRUCTURE; each part is written
    unless an option leaves it out, as each keeps what the database
    declares).
    The tables are named as export names them, so that the rows of export
    --format sql --no-create load into them:
        mdbfilter schema shop.mdb | sqlite3 shop.db
        mdbfilter export shop.mdb --format sql --no-create | sqlite3 shop.db
)",
    R"(    A Text column of size N is VARCHAR(N) in postgres and mysql, TEXT in
    sqlite; identifiers are quoted for the dialect. The mysql SQL starts
    with SET NAMES utf8mb4 and makes every table DEFAULT CHARSET=utf8mb4
    COLLATE=utf8mb4_bin (text in UTF-8 whatever the server's default,
    compared as the data holds it), with TEXT for the Text columns of a
    table too wide for a MySQL row of VARCHARs; its names drop the blanks
    at their end, which MySQL refuses. Each table's indexes (and in
    postgres its comments) follow its CREATE TABLE; the foreign keys of
    postgres and mysql and the saved queries follow every table.
)",
    Options(kSchemaOptions),
    kWritingSql};

// Has no option table of its own, so its help goes straight to the common options. Its list is
// that of kListing without keep-going, written out here because no other command takes just these.
// The header line quoted in the text has to follow the one the command prints.
constexpr CommandText kColumns = {
    "columns",
    "the columns of a table",
    "a table's columns: name, Access type, size, display format",
    "    mdbfilter columns FILE TABLE [--system]\n",
    R"(    Prints the columns of TABLE (a name as mdbfilter tables prints it; case
    does not matter; a system table with --system) in their order, as
    tab-separated lines under a header line "name type size format required
    autonumber default validation description": the column's name as the
    other outputs name it, its Access type, its declared size in bytes, its
    display format, and what the database declares of it.
)",
    R"(    type    Yes/No, Byte, Integer, Long Integer, Currency, Single, Double,
            Date/Time, Binary, Text, OLE Object, Memo; in the later layouts
            also Replication ID, Decimal and Complex
    size    a Text column's longest text; empty for Memo and OLE Object
    format  a named format (Currency, Medium Date, ...; General Number and
            Standard, General Date and Short Date are kept alike and named
            together; a later layout names each by its own name), custom
            for a format text of the column's own (known in files of the
            older variant and of the later layouts), empty for none
    required     yes for a Required column
    autonumber   yes for an AutoNumber
    default      its default value, an Access expression as stored
    validation   its validation rule, likewise
    description  its description
    When the column table does not agree with the field descriptions, type
    is the kind of value the description gives (text, integer, ...). Texts
    have their control characters escaped.
)",
    Span<const OptionText>(),
    "system codepage charset filter help"};

// In the synopsis [OPTION...] stands for the rows of kExportOptions and the names in kWritingSql,
// so a new option needs no change there. The layouts of the formats are in the second text and so
// appear in the manual only, while the help keeps to the short list.
constexpr CommandText kExport = {
    "export",
    "write tables as CSV, TSV, JSON, JSON Lines or SQL",
    "tables as CSV, TSV, JSON, JSON Lines or SQL",
    R"(    mdbfilter export FILE [TABLE...] [-f FORMAT] [-o PATH | --output-dir DIR]
                     [OPTION...]
)",
    R"(    Writes every user table, or the TABLEs named by the names that
    mdbfilter tables prints (case does not matter, for any letter), to
    standard output, PATH, or a file per table in DIR. A csv or tsv output
    holds one table. On a terminal a progress line shows how far it is.
    sql keeps what the database declares besides its rows (see --no-...).
)",
    R"(    csv    RFC 4180: a header row, CRLF line ends, fields in double quotes
           where they hold the delimiter, a quote or a line break. One table
           per file.
    tsv    The text format of PostgreSQL's COPY: a tab between fields, LF
           line ends, nothing quoted; in a value a backslash is \\, and a
           tab, line feed, carriage return, backspace, form feed and
           vertical tab are \t \n \r \b \f \v. A NUL, which COPY takes
           in no text, is written as U+FFFD (as in the PostgreSQL SQL), with
           a line on standard error counting them. A null is \N. Each
           record is one line and each tab ends a field, for cut -f, awk
           -F'\t' and COPY ... FROM (FORMAT text, HEADER) (without HEADER
           after --no-header). One table per file.
    json   One object with a member per table, each an array of row
           objects; with --output-dir a file per table holding its array.
    jsonl  One object per row. Unless one TABLE is named or --output-dir
           is given, each object's first member is "table", the table's
           name (a column called table is then table_2).
    sql    CREATE TABLE statements and the rows in one transaction (see
           --no-create and --drop; the CREATE TABLE statements are those
           of mdbfilter schema). The rows go as each server loads them
           fastest: for postgres one COPY ... FROM stdin block per table (the
           rows in COPY's text format, as tsv writes them, ended by \.);
           for mysql and sqlite INSERTs of many rows, each at most about
           1 MB; --inserts writes one INSERT per row. Each table's indexes
           follow its rows, and after every table come the foreign keys of
           postgres and mysql and the saved queries as comments (see
           STRUCTURE; with --output-dir the files hold no foreign keys of
           postgres and mysql, nor the queries). Rows only (--no-create)
           set a postgres AutoNumber's sequence past them, and turn mysql's
           foreign key checks off while they load.
    The progress line appears when standard error is a terminal and the
    rows do not go to it, and is erased at the end.
)",
    Options(kExportOptions),
    kWritingSql};

// FILE... allows several inputs, which is why the options tell the output of a single FILE from a
// folder for many. The continued line of the synopsis is indented to stand under FILE, and the
// spaces are part of the printed text.
constexpr CommandText kConvert = {
    "convert",
    "convert databases to SQLite",
    "one SQLite database per input file, several in parallel",
    R"(    mdbfilter convert FILE... [-o OUT.sqlite | --output-dir DIR] [--force]
                      [--jobs N] [OPTION...]
)",
    R"(    Writes one SQLite database per FILE with every user table, typed
    columns and what the database declares of them (see STRUCTURE; each
    part unless a --no- option leaves it out), in one transaction; several
    files in parallel. A damaged file is reported and
    the others go on. An existing output is kept unless --force is given.
)",
    R"(    Each output is written under a temporary name and renamed when it is
    complete. A line per converted file, and after several FILEs one line
    with the files converted and failed, the tables and rows written and
    the time taken, go to standard error; when it is a terminal, a progress
    line shows how far the work is (files done, and how much of the file
    being read). Keys, foreign keys, NOT NULL, defaults and checks are made
    with each table, its indexes after its rows; descriptions stay as
    comments in the tables' SQL.
)",
    Options(kConvertOptions),
    kWritingSql};

// Summary and list line are the same words here, once for the heading and once for the list of
// commands. What is said of a query that is not rebuilt is the line QueryText writes, and the
// status for an unknown NAME is the kNoSuchTable that RunQueries throws.
constexpr CommandText kQueries = {
    "queries",
    "the SQL of the saved queries",
    "the SQL of the saved queries",
    "    mdbfilter queries FILE [NAME...]\n",
    R"(    Prints each saved query of the database, or each NAME (case does not
    matter), as a comment line with its name and its SQL as Access writes
    it, rebuilt from the rows of its definition: SELECT [DISTINCTROW] ...
    FROM ... WHERE ... ORDER BY ...; a blank line between queries.
)",
    R"(    A query whose definition holds rows whose meaning is not known (joins,
    grouping, parameters and the other kinds of query keep rows of their
    own) is not rebuilt: a comment line says so and why. A NAME that is no
    query is status 4.
)",
    Span<const OptionText>(),
    kReading};

// The header line quoted here is typed again in RunObjects, with tabs between the four words; a
// column added there has to be added here too. That header is printed even when the structure
// lists no objects.
constexpr CommandText kObjects = {
    "objects",
    "every object of the database's catalog",
    "every object of the catalog, with its type and dates",
    "    mdbfilter objects FILE\n",
    R"(    Prints every object the database lists, in its order, as tab-separated
    lines under a header line "name type created updated": tables (the
    system tables too), queries, forms, reports, macros, modules,
    relationships, the containers that hold them and the database's own
    object, with their dates of creation and of the last change.
)",
    R"(    Dates are YYYY-MM-DD HH:MM:SS, empty where the database holds none (as
    for the engine's own objects). Names have their control characters
    escaped.
)",
    Span<const OptionText>(),
    kReading};

// Takes just the common options, so the empty span leaves the OPTIONS heading out of its help.
constexpr CommandText kInfo = {
    "info",
    "facts about a database",
    "the file's layout, variant, size, pages, tables and code page",
    "    mdbfilter info FILE\n",
    R"(    Prints the file's layout, its variant (1, the older, or 2, the newer),
    its size, its number of 2048-byte pages, its number of user tables and
    of rows, and the code page of its text with how it was chosen
    (detected, default, --codepage or --charset); with detection, also the
    detector's answer, its confidence and the bytes it was given. A file
    without user tables gets its facts too, and the status 10. For a
    database of a later layout the layout line gives its page size and
    format (Jet 3, Jet 4, ACE 12 ...) with the Access versions that write
    it, a reader line the later-layout reader and its library's version in
    place of the variant, and the code page is that of Jet 3 text (the
    file's, or --codepage or --charset), or UTF-16.
)",
    "",
    Span<const OptionText>(),
    kReading};

// The list of common options leaves out codepage, just as the OptionDef list in RunTrace does. The
// 1000000 in the second text is typed by hand, while RunTrace takes its limit from
// FilterSession::kDefaultReadLimit, so a change of that constant means a change here.
constexpr CommandText kTrace = {
    "trace",
    "every call of the reader, one line each",
    "every call of the reader, one line each (for diagnosis)",
    R"(    mdbfilter trace FILE [--charset WORD] [--break-answer N]
                         [--keep-controls] [--binary-values] [--whole-values]
                         [--system-tables]
)",
    R"(    Drives the reader over FILE as a host does and prints one line per
    event: "open R", then per section SectionType, CharSet, SectionName,
    FieldInfoBegin, FieldInfo ..., FieldInfoEnd, DateBase, then the values
    (Field, TextBegin/Char/Special, VarField/VarFieldMore) and the breaks
    (Break KIND WORD), and "end" after the end-of-file break; "Bail CODE"
    and "bailed" when the reader gives up. The status is 0 whenever the
    trace could be printed.
)",
    R"(    Record breaks are answered with N, section and end-of-file breaks
    with 1; the reader is asked again whenever it returns without either,
    at most 1000000 times. The file is handed to the reader as it is,
    without the checks of the other commands (but it must be a regular
    file, or - for standard input).
)",
    Options(kTraceOptions),
    "charset filter help"};

// The one list that the builders walk. Its order is the order of the command list, of the synopses
// and of the manual's parts, and also of the names that TakenBy prints. A command defined above
// but missing here gets no help, as CommandHelp answers an empty string for it. Its length matters
// too: TakenBy compares the number of takers with it, 9 at present.
constexpr const CommandText *kCommands[] = {&kTables,  &kSchema,  &kColumns, &kExport, &kConvert,
                                            &kQueries, &kObjects, &kInfo,    &kTrace};

// This and the section texts below begin with their heading at the left edge and end in a line
// break. ManualText puts one more line break between two sections, which makes the blank line.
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
    redirection writes it. A name that mdbfilter makes itself (a file in
    an output folder DIR, a database beside its FILE) is never written
    through a symbolic link: a link there, dangling or not, counts as a
    file of that name and is itself replaced. No output may be an input, by
    its name or through any link (exit 5). SIGINT and SIGTERM remove the
    temporary files of outputs not yet complete; a later run that writes
    the same output removes those of a run that was killed.
)";

// The Currency bounds are those of a signed 64-bit integer divided by 10000: 9223372036854775807
// gives 922337203685477.5807. For dates before 1899-12-30 the whole part counts days back and the
// fraction counts forward within the day, so -1.25 is one day back, 1899-12-29, and then a quarter
// of a day on, 06:00. Plain subtraction would give 1899-12-28 18:00.
constexpr const char *kValues = R"(VALUES
    Integers in decimal; Yes/No as 1 and 0 (true and false in JSON and
    with --boolean-words, TRUE and FALSE in PostgreSQL SQL); Currency exactly, with four decimals
    (1.0000, -922337203685477.5808 to 922337203685477.5807; a number in
    JSON, a DECIMAL(19,4) or NUMERIC(19,4) literal in SQL, the decimal in
    SQLite's numeric column, which keeps it as an integer when it is whole
    and as the nearest double otherwise, exact up to 15 significant digits;
    convert says how many of a table's amounts it held only so); Single and Double as the shortest
    decimal that reads back to the same number; dates as YYYY-MM-DD
    HH:MM:SS, rounded to the second, those before 1899-12-30 counted as
    Access counts them (-1.25 is 1899-12-29 06:00:00); a date outside
    0100-01-01 to 9999-12-31, or no number at all, is null, with a line per
    table on standard error giving their count (see --date-format for
    other forms); text and memos in UTF-8,
    with their line breaks and tabs (see --blank-controls). A text or memo
    of length 0 (also a memo whose long value holds no byte) is a missing
    value, and null in every output. OLE Object and Binary values
    are binary: BLOBs in SQLite, X'...' literals in SQL
    (decode('...','hex') for PostgreSQL), hex digits in CSV, TSV and JSON
    (see --binary); a Binary value of length 0 is null. Fields that are
    empty are null. In databases of the later layouts, Decimal and
    Replication ID values are text as the library writes them, and the key
    of a complex column (attachments, multiple values) is an integer.
    Tables go by their whole names, which mdbfilter reads from the
    database's catalog (the reader announces only their first 16 bytes);
    names that would repeat, also when they differ only in case, are made
    unique as Name, Name_2, ... in every output. Names shown on a terminal
    or in a message have their control characters escaped (\n, \x1b); in
    SQL every name is a quoted identifier and every value a literal of the
    dialect, control characters escaped, and names longer than the dialect
    keeps are cut (PostgreSQL: 63 bytes, MySQL: 64 characters of any
    script), still unique. A table without columns is left
    out of SQL and SQLite output, with a line on standard error.
)";

// The texts of schema, export, convert and --no-comments refer to this section by its heading, so
// a new heading has to be changed in them as well. The help of one command does not print it and
// sends the reader to the manual instead.
constexpr const char *kStructure = R"(STRUCTURE
    What the database declares besides its rows comes from its system
    tables and the properties of its tables, and SQL keeps it in each
    dialect:
    keys        PRIMARY KEY in CREATE TABLE (sqlite: an AutoNumber that is
                the whole key is INTEGER PRIMARY KEY); every other index as
                CREATE [UNIQUE] INDEX "table_index" after the table's rows
    relations   FOREIGN KEY ... REFERENCES, with ON UPDATE/ON DELETE CASCADE
                where the relationship cascades, for each enforced
                relationship whose referenced columns are a key: sqlite
                inside CREATE TABLE, postgres and mysql as ALTER TABLE after
                every table; sqlite and postgres check them at COMMIT, so
                that rows load in any order of the tables, and rows-only
                mysql turns the checks off while it loads
    not null    NOT NULL for a Required column
    defaults    DEFAULT for a default value that is a literal (a number, a
                quoted text, Yes/No as the dialect's truth value)
    checks      CHECK for a validation rule that SQL says exactly
                (comparisons with numbers, Between, In, Is Null, And, Or,
                Not); texts, dates, Like and functions are not translated
    AutoNumber  postgres: GENERATED BY DEFAULT AS IDENTITY, and after the
                rows the sequence set past the highest value; mysql:
                AUTO_INCREMENT when it leads the primary key
    comments    descriptions as COMMENT ON (postgres), COMMENT '...'
                (mysql), -- comments (sqlite); the rules and defaults not
                translated, and the saved queries, as -- comments. In a
                comment every control character is escaped.
    A system table that is missing or cannot be read leaves its part out,
    with a line on standard error; the rows are written all the same. A
    database of a later layout has its tables only: queries, objects and
    schema --format json say so.
)";

// The numbers are plain text, and nothing ties them to the ExitCode values the commands return. A
// code added or changed there has to be entered here by hand. Other texts quote single codes too,
// such as 10 under info and 11 or 12 under --keep-going.
constexpr const char *kExitStatus = R"(EXIT STATUS
    0   success
    1   mdbfilter itself failed (writing the output, SQLite, loading the filter)
    2   a bad command line
    3   the database file is missing or cannot be read
    4   a TABLE named on the command line is not in the file
    5   an output is one of the input files, or (convert) the output
        exists (give --force to replace it)
    9   the file is not a database of the 2048-byte-page layout nor of a
        later layout, a database of a later layout that this build cannot
        read (named by the Access that writes it and its format: Access
        95/97, Jet 3; Access 2000-2003, Jet 4; Access 2007 and later, ACE),
        or one that the later-layout reader cannot open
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

// Printed last in the manual. The lines are commands to be typed as they stand, so they have to
// use option names that the tables above still have.
constexpr const char *kExamples = R"(EXAMPLES
    mdbfilter tables shop.mdb --counts
    mdbfilter export shop.mdb Customers --output customers.csv
    mdbfilter export shop.mdb --format jsonl --output shop.jsonl
    mdbfilter columns shop.mdb Orders
    mdbfilter export shop.mdb Orders --format tsv --limit 10 | cut -f 1,3
    mdbfilter schema shop.mdb | sqlite3 shop.db
    mdbfilter export shop.mdb --format sql --no-create | sqlite3 shop.db
    mdbfilter convert *.mdb --output-dir converted/
    mdbfilter schema shop.mdb --dialect postgres --no-checks
    mdbfilter queries shop.mdb
    mdbfilter convert archive/*.mdb archive/*.accdb --output-dir converted/ --jobs 4
)";

// The default of 10 seconds is text as well and has to follow the value the program uses.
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

// A command's help ends with where the rest is.
constexpr const char *kRestInManual =
    "The value forms, the files and the exit codes: mdbfilter --help (the whole\n"
    "manual, also man mdbfilter).\n";

// The help's option lines: the tag, then the brief in a column of its own,
// wrapped; a tag too long for its column puts the brief on the next line.
constexpr size_t kBriefColumn = 28;
// Counted from the left edge with the indent included, which leaves 79 - 28 = 51 characters for
// each piece of a brief. It governs the option lines of the help only; the long texts are typed
// with their line breaks in place.
constexpr size_t kLineWidth = 79;

// Adds one option to the help: the tag in the left column and the brief beside it, in pieces of
// whole words. It appends to the string it is given, so that CommandHelp can use it for a
// command's own options and for the common ones, and both line up in the same column.
void AppendOptionLine(std::string *s, const char *tag, std::string_view brief) {
  std::string line = "    " + std::string(tag);
  // Asks for at least 2 blanks between tag and brief. --line-ending lf|crlf has 21 characters, and
  // 4 + 21 + 2 = 27 fits in 28. -o, --output OUT.sqlite has 23, which makes 29, so it stands alone
  // and its brief starts on the next line.
  if (line.size() + 2 > kBriefColumn) {
    *s += line + "\n";
    // Emptied so that the resize below turns it into a blank left column for the brief.
    line.clear();
  }
  // Pads and never cuts: by the test above the line holds at most 26 characters here.
  line.resize(kBriefColumn, ' ');
  size_t width = line.size();
  while (!brief.empty()) {
    size_t room = kLineWidth - kBriefColumn;
    // The search starts at index 51 and not 50, because a blank found there is not printed and the
    // 51 characters before it just fill the line. The brief of --binary-values has 51 characters
    // and stays whole. That of --whole-values has 54: its last blank within reach is at 47, so the
    // first line ends with Date/Time and the word values goes to the next.
    size_t cut = brief.size() <= room ? brief.size() : brief.rfind(' ', room);
    // Taken when no blank lies within reach. The piece then runs to the first blank, or to the end
    // if there is none, so a very long word is printed whole and past the margin and is not split.
    // The min turns a failed search, npos, into the length of the brief.
    if (cut == std::string_view::npos || cut == 0) cut = std::min(brief.find(' '), brief.size());
    line += brief.substr(0, cut);
    // Drops the piece and the blank after it, so the next line does not begin with a blank. The
    // last piece has no blank behind it, and the min keeps the removal within the text. At least
    // one character goes each time, so the loop ends.
    brief.remove_prefix(std::min(cut + 1, brief.size()));
    *s += line + "\n";
    // The later lines of a brief start under its first one, with the tag's column left blank.
    line.assign(width, ' ');
  }
}

// Whether a list of words separated by blanks holds the word.
bool ListHolds(std::string_view words, std::string_view word) {
  // Takes one word off the front on each turn. Looking for charset in codepage charset filter
  // help, the first turn compares codepage and removes 9 characters, and the second finds the
  // word. An empty list holds nothing.
  while (!words.empty()) {
    size_t end = std::min(words.find(' '), words.size());
    // Compares the whole word. A plain search in the text would also accept a name that is just a
    // part of a longer one, as system is of system-tables.
    if (words.substr(0, end) == word) return true;
    // The last word has no blank after it: end is then the length of what is left, and the min
    // lets the removal empty the view and end the loop.
    words.remove_prefix(std::min(end + 1, words.size()));
  }
  return false;
}

// The commands that take a common option, as "(export, convert.)", or
// nothing when every command does.
std::string TakenBy(const char *name) {
  std::string takenBy;
  size_t takers = 0;
  for (const CommandText *c : kCommands) {
    // Asks each command's own list, so the line in the manual cannot differ from what the commands
    // declare. For keep-going it becomes (tables, schema, export, convert.), in the order of
    // kCommands.
    if (!ListHolds(c->commonOptions, name)) continue;
    // takers is tested before it is raised, so the first name gets no comma, and afterwards it
    // holds the number of commands found.
    takenBy += (takers++ == 0 ? "" : ", ") + std::string(c->name);
  }
  // charset, filter and help are in all the lists and so get no such line, while codepage, which
  // trace does not take, still names the other eight. An option in no list at all would come out
  // as empty parentheses, so an entry of kCommonOptions should have at least one taker.
  if (takers == std::size(kCommands)) return std::string();
  return "        (" + takenBy + ".)\n";
}

// The manual's section of the common options, each whole.
std::string CommonOptionsManual() {
  std::string s = "COMMON OPTIONS\n";
  for (const CommonOption &o : kCommonOptions) {
    // The line from TakenBy stands between the tag and the text and brings its own indent and line
    // break. When it is empty, the text follows the tag at once.
    s += "    " + std::string(o.text.tag) + "\n" + TakenBy(o.name) + o.text.full;
  }
  return s;
}

// A command's part of the manual: its synopsis, its whole description, its
// options and the common options it takes.
std::string CommandManual(const CommandText &c) {
  // The heading is indented by 2, between the section headings at the left edge and the texts at
  // 4. The parts from the command's constants bring their own line breaks, so the two added here
  // around the description are what makes the blank lines.
  std::string s = "  mdbfilter " + std::string(c.name) + " - " + c.summary + "\n";
  s += c.synopsis;
  s += "\n";
  s += c.brief;
  s += c.more;
  s += "\n";
  // The command's own options are given whole here, but the common ones only by name further down,
  // so that their long texts appear once in the manual.
  for (const OptionText &o : c.options) s += "    " + std::string(o.tag) + "\n" + o.full;
  std::string common;
  for (const CommonOption &o : kCommonOptions) {
    if (!ListHolds(c.commonOptions, o.name)) continue;
    std::string_view tag = o.text.tag;
    // Cuts off a short form in front: -h, --help loses its first 4 characters, while --codepage
    // auto|NAME loses none. The tag of a common option must therefore contain a long form; with
    // none, find would answer npos, and removing that many characters is undefined.
    tag.remove_prefix(tag.find("--"));
    // Keeps the tag up to its first blank, which drops the argument: --codepage auto|NAME becomes
    // --codepage. A tag without an argument has no blank left, and substr then takes all of it.
    common += (common.empty() ? "" : ", ") + std::string(tag.substr(0, tag.find(' ')));
  }
  s += "    Common options (below): " + common + ".\n";
  return s;
}

// One line for each command, shared by the short usage and the manual so that both show the same
// list.
std::string CommandList() {
  std::string s;
  for (const CommandText *c : kCommands) {
    std::string line = "    " + std::string(c->name);
    // Brings each name to a column of 14: tables, with its indent, has 10 characters and gets 4
    // blanks, and convert has 11 and gets 3. resize also cuts, so a name of more than 10
    // characters would lose its end here, and the width would have to grow with it.
    line.resize(14, ' ');
    s += line + c->line + "\n";
  }
  return s;
}

}  // namespace

// The shortest of the three texts: how to call the program and which commands there are. It shows
// no options and sends the reader to the two longer forms for them.
std::string ShortUsage() {
  std::string s = "usage: mdbfilter COMMAND FILE [ARGUMENT...] [OPTION...]\n\n";
  s += CommandList();
  s += "\nmdbfilter COMMAND --help shows a command and its options; mdbfilter --help\n";
  s += "(also man mdbfilter) is the whole manual.\n";
  return s;
}

// Builds the whole manual from the same constants as the help, so a text changed above changes in
// both. The sections written out here are those that belong to no single command; the rest comes
// from loops over kCommands and from the section constants.
std::string ManualText() {
  std::string s = R"(NAME
    mdbfilter - read Access databases of the old layout and of the later ones

SYNOPSIS
)";
  // The synopses go directly under the heading that ends the text above, and the general forms of
  // the call follow them, so no blank line may come between.
  for (const CommandText *c : kCommands) s += c->synopsis;
  s += R"(    mdbfilter COMMAND -h | --help
    mdbfilter help [COMMAND]
    mdbfilter -h | --help
    mdbfilter --version [--filter PATH]

DESCRIPTION
    mdbfilter loads the filter library as a document-conversion host does
    and turns a database of the old layout (Access 1.x and 2.0) into CSV,
    TSV, JSON, SQL or an SQLite database. Databases of the later layouts
    (Access 95 to 2019: Jet 3, Jet 4, ACE) go the same ways through the
    later-layout reader, mdbfilter-later-reader: a program of its own over
    libmdb, run for each such file, whose crash, hang or malformed message
    fails only that file. A build without it (the Windows one) refuses them.
    mdbfilter help COMMAND is mdbfilter COMMAND --help, the command's
    synopsis and options in short. mdbfilter --version prints the
    program's version, the filter library it would load (beside the
    program, or the one that --filter names) with the library's build, and
    whether and through what it reads the later layouts.

COMMANDS
)";
  s += CommandList();
  // The line break in front of each part keeps a blank line between the commands, and also between
  // the list and the first of them.
  for (const CommandText *c : kCommands) s += "\n" + CommandManual(*c);
  // The sections start with the common options, because each command's part just above calls them
  // the ones below. CommonOptionsManual returns a std::string, which is what lets the chain of +
  // join the constants after it.
  s += "\n" + CommonOptionsManual() + "\n" + kFiles + "\n" + kValues + "\n" + kStructure + "\n" +
       kExitStatus + "\n" + kEnvironment + "\n" + kExamples;
  return s;
}

// Builds the help of one command from the brief texts and leaves out the longer description. The
// name has to match exactly; an unknown one is no error here but gives an empty string, so the
// caller must test for that before printing.
std::string CommandHelp(const std::string &command) {
  for (const CommandText *c : kCommands) {
    if (command != c->name) continue;
    std::string s = "NAME\n    mdbfilter " + command + " - " + c->summary + "\n\n";
    // The conversion to std::string is needed, as + cannot join two plain character pointers. The
    // synopsis and the brief end in line breaks of their own, so the one in front of DESCRIPTION
    // makes a blank line.
    s += std::string("SYNOPSIS\n") + c->synopsis + "\nDESCRIPTION\n" + c->brief;
    // Without this test, columns, queries, objects and info would show a heading with nothing
    // under it. The heading of the common options needs no such test, because each command's list
    // holds at least help.
    if (!c->options.empty()) s += "\nOPTIONS\n";
    for (const OptionText &o : c->options) AppendOptionLine(&s, o.tag, o.brief);
    s += "\nCOMMON OPTIONS\n";
    for (const CommonOption &o : kCommonOptions) {
      // Goes through the table and not through the command's list, which keeps the shared options
      // in the same order in the help of each command.
      if (ListHolds(c->commonOptions, o.name)) AppendOptionLine(&s, o.text.tag, o.text.brief);
    }
    return s + "\n" + kRestInManual;
  }
  // Reached only when no command has this name. Help that was found always has text, so an empty
  // answer cannot be mistaken for it.
  return std::string();
}

}  // namespace mdbhost

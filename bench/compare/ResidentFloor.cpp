// The least a program built on the application's own libraries (Qt 6 Widgets
// and D-Bus, OpenSSL 3, SQLite) does to hold a history loaded, for
// bench/compare/compare-with-copyq to read its resident memory beside the
// application's and CopyQ's: what these libraries cost before any of our
// code runs. It is started on a history velmora_bench_seed_history wrote and
// does, in one thread:
//
//   - a QApplication on the session's display, its clipboard watched;
//   - one call to the session's Secret Service (the keyring the key comes from);
//   - every header row read with the launch's query, and each row's number and
//     id kept;
//   - the newest --page rows' metadata opened with AES-256-GCM through EVP.
//     The floor has no key, so it opens them with a random one: the work and
//     the library code are the same, the tag check fails;
//   - a list view over the newest --page texts of the seeded texts file, made
//     and polished with its native window, not shown (the popup is hidden at
//     launch).
//
// It then prints "Floor loaded: N rows" and runs until it is stopped.
//
//   velmora_bench_resident_floor --database FILE --texts FILE [--page N]

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusVariant>
#include <QListView>
#include <QStringListModel>
#include <QTimer>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

struct HeaderRow {
    std::int64_t rid = 0;
    std::string id;
};

int usage(const char* why) {
    std::fprintf(stderr,
                 "resident_floor: %s\nusage: velmora_bench_resident_floor --database FILE --texts FILE [--page N]\n",
                 why);
    return 2;
}

// Every row's number and id, and the newest `page` rows' metadata blobs.
bool readHeaderRows(const char* path, std::size_t page, std::vector<HeaderRow>& rows,
                    std::deque<std::string>& newestMetadata) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "resident_floor: cannot open %s: %s\n", path, db ? sqlite3_errmsg(db) : "no memory");
        sqlite3_close(db);
        return false;
    }
    sqlite3_exec(db, "PRAGMA cache_size = -256;", nullptr, nullptr, nullptr);
    sqlite3_stmt* statement = nullptr;
    const char* query = "SELECT rid, id, meta, overview IS NOT NULL FROM clips ORDER BY rid ASC;";
    bool read = sqlite3_prepare_v2(db, query, -1, &statement, nullptr) == SQLITE_OK;
    int step = SQLITE_DONE;
    while (read && (step = sqlite3_step(statement)) == SQLITE_ROW) {
        HeaderRow row;
        row.rid = sqlite3_column_int64(statement, 0);
        if (const auto* id = sqlite3_column_text(statement, 1)) row.id = reinterpret_cast<const char*>(id);
        rows.push_back(std::move(row));
        const auto* meta = static_cast<const char*>(sqlite3_column_blob(statement, 2));
        newestMetadata.emplace_back(meta ? meta : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, 2)));
        if (newestMetadata.size() > page) newestMetadata.pop_front();
    }
    if (read && step != SQLITE_DONE) read = false;
    if (!read) std::fprintf(stderr, "resident_floor: reading %s failed: %s\n", path, sqlite3_errmsg(db));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return read;
}

// Opens each blob as sealed data (a 12-byte nonce, the text, a 16-byte tag);
// returns how many opened, which with a random key is none.
int openMetadata(const std::deque<std::string>& sealed) {
    unsigned char key[32];
    if (RAND_bytes(key, sizeof key) != 1) return -1;
    int opened = 0;
    std::vector<unsigned char> plain;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    for (const std::string& blob : sealed) {
        if (blob.size() < 28) continue;
        const auto* bytes = reinterpret_cast<const unsigned char*>(blob.data());
        const int textSize = static_cast<int>(blob.size() - 28);
        plain.resize(static_cast<std::size_t>(textSize) + 16);
        int written = 0;
        int finished = 0;
        unsigned char tag[16];
        std::memcpy(tag, bytes + blob.size() - 16, sizeof tag);
        if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key, bytes) == 1 &&
            EVP_DecryptUpdate(context.get(), plain.data(), &written, bytes + 12, textSize) == 1 &&
            EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, sizeof tag, tag) == 1 &&
            EVP_DecryptFinal_ex(context.get(), plain.data() + written, &finished) == 1) {
            ++opened;
        }
    }
    return opened;
}

// The newest `page` lines of the texts file (one a line, oldest first), newest first.
QStringList newestTexts(const char* path, std::size_t page) {
    std::ifstream in(path);
    std::deque<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(std::move(line));
        if (lines.size() > page) lines.pop_front();
    }
    QStringList texts;
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) texts << QString::fromStdString(*line);
    return texts;
}

} // namespace

int main(int argc, char** argv) {
    const char* database = nullptr;
    const char* textsFile = nullptr;
    long page = 500;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return usage(("no value after " + option).c_str());
        if (option == "--database") {
            database = argv[++i];
        } else if (option == "--texts") {
            textsFile = argv[++i];
        } else if (option == "--page") {
            char* end = nullptr;
            page = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || page <= 0) return usage("--page takes a count above 0");
        } else {
            return usage(("unknown option " + option).c_str());
        }
    }
    if (!database || !textsFile) return usage("--database and --texts are needed");

    QApplication application(argc, argv);
    int clipboardChanges = 0;
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [&] { ++clipboardChanges; });

    QDBusInterface secrets("org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                           QDBusConnection::sessionBus());
    const QDBusMessage session =
        secrets.call("OpenSession", QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString())));
    if (session.type() == QDBusMessage::ErrorMessage) {
        std::fprintf(stderr, "resident_floor: the Secret Service did not answer: %s\n",
                     qPrintable(session.errorMessage()));
        return 1;
    }

    std::vector<HeaderRow> rows;
    std::deque<std::string> newest;
    if (!readHeaderRows(database, static_cast<std::size_t>(page), rows, newest)) return 1;
    if (openMetadata(newest) < 0) return 1;
    newest.clear();

    QStringListModel model(newestTexts(textsFile, static_cast<std::size_t>(page)));
    QListView view;
    view.setModel(&model);
    view.setUniformItemSizes(true);
    view.resize(440, 620);
    view.ensurePolished();
    (void)view.winId();

    QTimer::singleShot(0, [&] {
        std::printf("Floor loaded: %zu rows, %lld texts in the list\n", rows.size(),
                    static_cast<long long>(model.rowCount()));
        std::fflush(stdout);
    });
    return application.exec();
}

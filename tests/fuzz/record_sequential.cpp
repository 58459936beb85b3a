// The record reader on a sequential file. The input is a file's bytes.
//
// Read as it stands, every item the file holds is taken as a string and as
// a number until the end of the file; each read moves on, so the reading
// ends. Written again one record per item, each reads back as the rules say.
//
// The same bytes also give a list of items to write (split at CR, each piece
// a string, or a number when it starts with "#"): written into a new file
// and read back in order, every item comes back as written, however long the
// items before it were. No item slips into the next.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace kestran::fuzzing {
namespace {

constexpr int file_number = 1;

// Every item of a sequential file read one at a time into T, up to the end.
template <typename T>
std::vector<T> read_all(memory_files& m, const std::string& name, std::size_t size) {
    std::vector<T> items;
    open_record_file(m.files, name, 0, file_number);
    const std::string code = failure_code([&] {
        for (;;) {
            T value{};
            read_items(m.files, file_number, next_record, {&value});
            items.push_back(value);
            // Each item takes at least one byte of the file.
            FUZZ_EXPECT(items.size() <= size + 1, "a sequential read moves on", std::to_string(items.size()));
        }
    });
    FUZZ_EXPECT(code == "EF", "reading a file ends at its end", code);
    close_after_failure(m.files, file_number);
    return items;
}

void file_as_it_stands(const std::string& bytes) {
    memory_files m;
    m.storage.put("DATA", bytes);
    const std::vector<std::string> strings = read_all<std::string>(m, "DATA", bytes.size());
    for (const std::string& s : strings) {
        FUZZ_EXPECT(s.size() <= item_bytes_kept, "a string item keeps at most 255 bytes", shown(s));
        FUZZ_EXPECT(s.find_first_of("\r\n\x1A") == std::string::npos, "no CR, LF or end-of-file byte in a string",
                    shown(s));
    }
    const std::vector<decimal> numbers = read_all<decimal>(m, "DATA", bytes.size());
    FUZZ_EXPECT(m.all_closed(), "files closed after reading");

    // Written again, one record per item, then read back.
    create_record_file(m.files, "COPY", 0, file_number);
    for (const std::string& s : strings) write_items(m.files, file_number, next_record, {s});
    for (const decimal& n : numbers) write_items(m.files, file_number, next_record, {n});
    close_record_file(m.files, file_number);
    const std::string copy = m.storage.bytes_of("COPY");
    FUZZ_EXPECT(copy.size() % block_size == 0 && (copy.empty() == (strings.empty() && numbers.empty())),
                "a written file is whole blocks", shown(copy));

    open_record_file(m.files, "COPY", 0, file_number);
    for (const std::string& s : strings) {
        std::string back;
        read_items(m.files, file_number, next_record, {&back});
        FUZZ_EXPECT(back == string_read_back(s), "a string reads back as written", shown(s) + " / " + shown(back));
    }
    for (const decimal& n : numbers) {
        decimal back;
        read_items(m.files, file_number, next_record, {&back});
        FUZZ_EXPECT(back == number_read_back(n), "a number reads back as its number text",
                    n.file_form() + " / " + back.file_form());
    }
    const std::string code = failure_code([&] {
        std::string more;
        read_items(m.files, file_number, next_record, {&more});
    });
    FUZZ_EXPECT(code == "EF", "nothing after the last record written", code);
    close_after_failure(m.files, file_number);
}

struct written_item {
    bool number = false;
    std::string text;
    decimal value;
};

void items_written_and_read_back(const std::string& bytes) {
    std::vector<written_item> items;
    std::size_t start = 0;
    while (start <= bytes.size() && items.size() < 64) {
        std::size_t end = bytes.find('\r', start);
        if (end == std::string::npos) end = bytes.size();
        std::string piece = bytes.substr(start, end - start);
        written_item item;
        if (!piece.empty() && piece[0] == '#') {
            item.number = true;
            item.value = decimal::parse(std::string_view(piece).substr(1));
        } else {
            for (const char c : piece)
                if (c != '"' && c != '\n' && c != '\x1A') item.text.push_back(c);
        }
        items.push_back(std::move(item));
        start = end + 1;
    }

    memory_files m;
    create_record_file(m.files, "ITEMS", 0, file_number);
    // Three items to a record where they come in threes, one otherwise.
    std::size_t i = 0;
    for (; i + 3 <= items.size(); i += 3) {
        const written_item& a = items[i];
        const written_item& b = items[i + 1];
        const written_item& c = items[i + 2];
        write_items(m.files, file_number, next_record,
                    {a.number ? item(a.value) : item(a.text), b.number ? item(b.value) : item(b.text),
                     c.number ? item(c.value) : item(c.text)});
    }
    for (; i < items.size(); ++i)
        write_items(m.files, file_number, next_record, {items[i].number ? item(items[i].value) : item(items[i].text)});
    close_record_file(m.files, file_number);

    open_record_file(m.files, "ITEMS", 0, file_number);
    for (std::size_t k = 0; k < items.size(); ++k) {
        const written_item& w = items[k];
        if (w.number) {
            decimal back;
            read_items(m.files, file_number, next_record, {&back});
            FUZZ_EXPECT(back == number_read_back(w.value), "no item slips: number",
                        "item " + std::to_string(k) + ": " + w.value.file_form() + " / " + back.file_form());
        } else {
            std::string back;
            read_items(m.files, file_number, next_record, {&back});
            FUZZ_EXPECT(back == string_read_back(w.text), "no item slips: string",
                        "item " + std::to_string(k) + ": " + shown(w.text) + " / " + shown(back));
        }
    }
    close_record_file(m.files, file_number);
    FUZZ_EXPECT(m.all_closed(), "files closed after writing");
}

}  // namespace
}  // namespace kestran::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    kestran::fuzzing::file_as_it_stands(bytes);
    kestran::fuzzing::items_written_and_read_back(bytes);
    return 0;
}

#include "store/password_generator.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <string>

#include "base/wipe_memory.h"
#include "store/errors.h"

namespace kelvane {
namespace {

constexpr std::array<std::string_view, 4> kClasses = {kUpperLetters, kLowerLetters, kDigits,
                                                      kPunctuation};

std::string Alphabet() {
    std::string alphabet;
    for (const std::string_view characters : kClasses)
        alphabet += characters;
    return alphabet;
}

// Random bytes are drawn in batches; one batch usually fills a whole password.
class RandomBytes {
public:
    ~RandomBytes() { WipeMemory(bytes_.data(), bytes_.size()); }

    unsigned char Next() {
        if (next_ == bytes_.size()) {
            if (RAND_bytes(bytes_.data(), static_cast<int>(bytes_.size())) != 1)
                throw StoreError("Системный генератор случайных чисел не ответил");
            next_ = 0;
        }
        return bytes_[next_++];
    }

private:
    std::array<unsigned char, 64> bytes_{};
    std::size_t next_ = bytes_.size();
};

// A byte at or above the largest multiple of the alphabet's size below 256 is drawn again,
// so that every character is equally likely.
char RandomCharacter(RandomBytes& random, const std::string& alphabet) {
    const std::size_t limit = 256 - 256 % alphabet.size();
    while (true) {
        const std::size_t byte = random.Next();
        if (byte < limit)
            return alphabet[byte % alphabet.size()];
    }
}

bool HoldsEveryClass(const std::string& password) {
    return std::all_of(kClasses.begin(), kClasses.end(), [&](std::string_view characters) {
        return password.find_first_of(characters) != std::string::npos;
    });
}

}  // namespace

// A password that misses a class is drawn again as a whole: fixing it up in place would
// make some characters likelier than others.
std::string GeneratePassword() {
    const std::string alphabet = Alphabet();
    RandomBytes random;
    std::string password(kGeneratedPasswordLength, '\0');
    do {
        for (char& c : password)
            c = RandomCharacter(random, alphabet);
    } while (!HoldsEveryClass(password));
    return password;
}

}  // namespace kelvane

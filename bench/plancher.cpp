// The benchmark's floor: a program that does nothing but this kind of program's input and output.
//
// plancher SORTIE INVITES: writes the bytes of the file SORTIE on standard output in INVITES + 1
// writes of equal size, reading one line of standard input (in blocks of 4 KiB) after each of the
// first INVITES writes, as a console program writes a prompt and then reads its answer. The time
// it takes is the least that any program giving the same output for the same input can take.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t TAILLE_BLOC = 4096;

char bloc[TAILLE_BLOC];
std::size_t debut = 0, fin = 0;

// Reads up to and including the next newline; false at the end of the input.
bool lireLigne() {
    for (;;) {
        if (debut < fin) {
            const void* nl = std::memchr(bloc + debut, '\n', fin - debut);
            if (nl != nullptr) {
                debut = static_cast<std::size_t>(static_cast<const char*>(nl) - bloc) + 1;
                return true;
            }
            debut = fin;
        }
        ssize_t lu;
        do {
            lu = ::read(STDIN_FILENO, bloc, sizeof bloc);
        } while (lu < 0 && errno == EINTR);
        if (lu <= 0) {
            return false;
        }
        debut = 0;
        fin = static_cast<std::size_t>(lu);
    }
}

bool ecrireTout(const char* octets, std::size_t taille) {
    do {
        const ssize_t ecrit = ::write(STDOUT_FILENO, octets, taille);
        if (ecrit < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        octets += ecrit;
        taille -= static_cast<std::size_t>(ecrit);
    } while (taille > 0);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage : plancher SORTIE INVITES\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY);
    struct stat etat {};
    if (fd < 0 || ::fstat(fd, &etat) != 0) {
        std::perror(argv[1]);
        return 2;
    }
    const auto taille = static_cast<std::size_t>(etat.st_size);
    const auto invites = static_cast<std::size_t>(std::strtoul(argv[2], nullptr, 10));
    const char* sortie = "";
    if (taille > 0) {
        void* carte = ::mmap(nullptr, taille, PROT_READ, MAP_PRIVATE, fd, 0);
        if (carte == MAP_FAILED) {
            std::perror("mmap");
            return 2;
        }
        sortie = static_cast<const char*>(carte);
    }
    const std::size_t morceaux = invites + 1;
    for (std::size_t i = 0; i < morceaux; ++i) {
        const std::size_t de = taille * i / morceaux;
        const std::size_t a = taille * (i + 1) / morceaux;
        if (!ecrireTout(sortie + de, a - de)) {
            return 1;
        }
        if (i < invites && !lireLigne()) {
            return 1;
        }
    }
    return 0;
}

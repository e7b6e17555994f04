/* The floor of every reader: a file read in bare 1024-byte read(2) calls,
 * the requests vexlan makes, with nothing done to the bytes.
 *
 *   block_reader big.dat  -> "341087994 bytes" on stdout */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) {
    perror(argv[1]);
    return 1;
  }
  char block[1024];
  long total = 0;
  ssize_t count;
  while ((count = read(fd, block, sizeof block)) > 0) total += count;
  close(fd);
  printf("%ld bytes\n", total);
  return count < 0;
}

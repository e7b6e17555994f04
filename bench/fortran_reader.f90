! The Fortran baseline: every row of a data file read list-directed,
! read(u, *) a, b, until the end of the file.
!
!   fortran_reader big.dat  -> "20000000 rows, checksum ..." on stdout
!
! The checksum keeps the compiler from dropping the conversions.
program fortran_reader
  implicit none
  character(len=4096) :: path
  integer :: u, status
  integer(kind=8) :: rows
  real :: a, b
  double precision :: checksum

  if (command_argument_count() /= 1) then
    write (0, '(a)') 'usage: fortran_reader FILE'
    stop 2
  end if
  call get_command_argument(1, path)
  open (newunit=u, file=trim(path), status='old', action='read', iostat=status)
  if (status /= 0) then
    write (0, '(a)') 'cannot open ' // trim(path)
    stop 1
  end if
  rows = 0
  checksum = 0d0
  do
    read (u, *, iostat=status) a, b
    if (status /= 0) exit
    checksum = checksum + dble(a) - dble(b)
    rows = rows + 1
  end do
  close (u)
  write (*, '(i0, a, es14.6)') rows, ' rows, checksum', checksum
end program fortran_reader

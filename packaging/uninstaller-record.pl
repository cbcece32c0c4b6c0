#!/usr/bin/perl
# Gives the uninstaller its own description in its version record. makensis copies the setup's
# record into it, so its Properties would call it the setup; varnolt.nsi runs this on the
# uninstaller as makensis makes it (!uninstfinalize), before it goes into the setup.
#
#   uninstaller-record.pl FILE FROM TO
#
# Replaces the FileDescription FROM with TO, which is no longer than FROM, in place: the
# record keeps its size, and the string's own length says where TO ends. The uninstaller checks
# itself at start with the CRC-32 in its last four bytes, of everything after its first 512;
# that is made anew.
use strict;
use warnings;

my ($file, $from, $to) = @ARGV;
die "usage: uninstaller-record.pl FILE FROM TO\n" unless defined $to;
die "uninstaller-record.pl: '$to' is longer than '$from'\n" if length($to) > length($from);

# UTF-16LE with its terminating NUL, as version records hold their keys and values.
sub wide { return join('', map { pack('v', ord) } split(//, $_[0])) . "\0\0"; }

# CRC-32 as zlib computes it (reflected, polynomial 0xEDB88320).
my @crcTable = map {
    my $c = $_;
    $c = ($c & 1) ? (0xEDB88320 ^ ($c >> 1)) : ($c >> 1) for 1 .. 8;
    $c;
} 0 .. 255;
sub crc32 {
    my $crc = 0xFFFFFFFF;
    $crc = $crcTable[($crc ^ $_) & 0xFF] ^ ($crc >> 8) for unpack('C*', $_[0]);
    return $crc ^ 0xFFFFFFFF;
}
sub checked { return substr($_[0], 512, length($_[0]) - 516); }

open(my $handle, '+<:raw', $file) or die "uninstaller-record.pl: cannot open $file: $!\n";
my $data = do { local $/; <$handle> };
die "uninstaller-record.pl: $file ends in no CRC of its own\n"
    unless length($data) > 516 && unpack('V', substr($data, -4)) == crc32(checked($data));

# A String entry: wLength, wValueLength (in characters, its NUL included), wType, the key,
# padding to 32 bits, the value.
my $key = wide('FileDescription');
my $at = index($data, $key);
die "uninstaller-record.pl: no FileDescription in $file\n" if $at < 6;
die "uninstaller-record.pl: two FileDescription records in $file\n"
    if index($data, $key, $at + 1) >= 0;
my $entry = $at - 6;
my $value = $entry + 6 + length($key);
$value += (4 - ($value - $entry) % 4) % 4;
my $old = wide($from);
die "uninstaller-record.pl: the FileDescription of $file is not '$from'\n"
    unless substr($data, $value, length($old)) eq $old;

my $new = wide($to);
substr($data, $value, length($old)) = $new . ("\0" x (length($old) - length($new)));
substr($data, $entry + 2, 2) = pack('v', length($to) + 1);
substr($data, -4) = pack('V', crc32(checked($data)));
seek($handle, 0, 0) or die "uninstaller-record.pl: cannot write $file: $!\n";
print {$handle} $data or die "uninstaller-record.pl: cannot write $file: $!\n";
close($handle) or die "uninstaller-record.pl: cannot write $file: $!\n";

#!/usr/bin/perl
# Says which board a screenshot of the game shows, from its pixels: "normal" when the white
# centre line runs down to the bottom edge (the caterpillar near the top, gates rising from
# below), "reverse" when it runs up to the top edge (the board upside down), "none" when it
# reaches neither (the title, a menu). Reads the 8-bit RGB or RGBA PNGs the game saves.
# Usage: screenshot_mode.pl FILE.png
use strict;
use warnings;
use Compress::Zlib;

my $file = shift or die "usage: screenshot_mode.pl FILE.png\n";
open(my $fh, '<:raw', $file) or die "$file: $!\n";
local $/;
my $png = <$fh>;
close $fh;
substr($png, 0, 8) eq "\x89PNG\r\n\x1a\n" or die "$file: not a PNG\n";
my ($w, $h, $depth, $type, $interlace, $idat) = (0, 0, 0, 0, 0, '');
my $at = 8;
while ($at < length $png) {
  my ($len, $kind) = unpack('N a4', substr($png, $at, 8));
  my $data = substr($png, $at + 8, $len);
  if ($kind eq 'IHDR') { ($w, $h, $depth, $type, undef, undef, $interlace) = unpack('N N C C C C C', $data) }
  elsif ($kind eq 'IDAT') { $idat .= $data }
  $at += 12 + $len;
}
my $bpp = $type == 6 ? 4 : $type == 2 ? 3 : 0;
die "$file: not an 8-bit RGB or RGBA picture\n" unless $depth == 8 && $bpp && !$interlace;
my $raw = uncompress($idat) // die "$file: its pixels do not unpack\n";
my $stride = $w * $bpp;

# Undo the row filters, keeping each row as a list of bytes.
my @rows;
my @prev = (0) x $stride;
for my $y (0 .. $h - 1) {
  my $filter = ord substr($raw, $y * ($stride + 1), 1);
  my @cur = unpack('C*', substr($raw, $y * ($stride + 1) + 1, $stride));
  for my $i (0 .. $stride - 1) {
    my $a = $i >= $bpp ? $cur[$i - $bpp] : 0;
    my $b = $prev[$i];
    my $c = $i >= $bpp ? $prev[$i - $bpp] : 0;
    my $p = $filter == 1 ? $a : $filter == 2 ? $b : $filter == 3 ? int(($a + $b) / 2) : 0;
    if ($filter == 4) {
      my $pp = $a + $b - $c;
      my ($pa, $pb, $pc) = (abs($pp - $a), abs($pp - $b), abs($pp - $c));
      $p = $pa <= $pb && $pa <= $pc ? $a : $pb <= $pc ? $b : $c;
    }
    $cur[$i] = ($cur[$i] + $p) & 0xff;
  }
  $rows[$y] = \@cur;
  @prev = @cur;
}

# The share of the centre column that is white, over the top and the bottom twentieth.
my $x = int($w / 2);
sub white_share {
  my ($from, $to) = @_;
  my $white = 0;
  for my $y ($from .. $to) {
    my ($r, $g, $b) = @{$rows[$y]}[$x * $bpp .. $x * $bpp + 2];
    $white++ if $r >= 240 && $g >= 240 && $b >= 240;
  }
  return $white / ($to - $from + 1);
}
my $band = int($h / 20);
my $top = white_share(0, $band - 1);
my $bottom = white_share($h - $band, $h - 1);
print $bottom > 0.9 && $top < 0.5 ? "normal\n" : $top > 0.9 && $bottom < 0.5 ? "reverse\n" : "none\n";

# Zendra's headless demo: what the program shows at start and after a
# resize, then a photograph opened, exported to VKL, VKN and VKM (each
# decoded again with its PSNR and both sizes in the status bar), the VKM
# file opened again, and the
# quit prompt answered No and then Yes. Paths are relative to build/bin,
# where tools/run.sh starts the program; the exports land there too.
print caption
print rect
print control optb_VKM
print control progb_Progress
size 640 480
print rect
print control pictb_L
answer open ../../tests/data/photo-leaf-crop.png
click cb_Load
print caption
print status 2
check optb_VKL
answer save demo-leaf.png
click cb_Save
print caption
print status 1
print status 2
check optb_VKN
answer save demo-leaf
click cb_Save
print caption
print status 1
print status 2
check optb_VKM
answer save demo-leaf
click cb_Save
print caption
print status 1
print status 2
answer open demo-leaf.vkm
click cb_Load
print caption
print status 2
answer box no
close
print caption
answer box yes
close
